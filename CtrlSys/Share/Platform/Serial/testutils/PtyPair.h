// A pseudo-terminal pair for tests of serial code: the code under test opens SlavePath() as its
// serial device, and the test plays the far end on the master side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lx::testing {

class PtyPair {
 public:
  // Opens a pair; a failure throws std::runtime_error (the test cannot go on without one).
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  int MasterFd() const { return master_; }
  // The slave side kept open by the pair: read its settings (tcgetattr) from here.
  int SlaveFd() const { return slave_; }

  // Writes every byte to the master side (arrives as input at the slave).
  void Write(const std::vector<std::uint8_t>& bytes);
  // Bytes that arrived at the master side within timeoutMs, at most maxBytes; returns as soon
  // as maxBytes have come.
  std::vector<std::uint8_t> Read(std::size_t maxBytes, int timeoutMs);
  // Closes the master side: the far end goes away, and the slave side hangs up.
  void CloseMaster();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
};

}  // namespace lx::testing
