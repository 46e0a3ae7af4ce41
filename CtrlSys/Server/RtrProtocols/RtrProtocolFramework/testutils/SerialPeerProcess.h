// A router simulator on a serial line (a Python script, started as
// "python3 <script> <device> <journal file> <options...>", which prints "ready" once its line is
// open and appends one line to the journal per message received) as a process of its own on the
// far end of a socat pseudo-terminal pair, whose near end the registry names as COM<port>; both
// processes are stopped when the object goes.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lx::rtrprotocol::testing {

class SerialPeerProcess {
 public:
  SerialPeerProcess(const std::string& script, int comPort, const std::vector<std::string>& options = {});
  ~SerialPeerProcess();
  SerialPeerProcess(const SerialPeerProcess&) = delete;
  SerialPeerProcess& operator=(const SerialPeerProcess&) = delete;

  // Stops the simulator and leaves the line: a router switched off.
  void StopPeer();
  // Every message received so far, as the script wrote it.
  std::vector<std::string> Journal() const;
  // Waits (5 s at most) until `count` messages that begin with `prefix` have arrived.
  bool WaitForFrames(const std::string& prefix, std::size_t count = 1) const;

 private:
  std::filesystem::path m_dir;
  pid_t m_socat = -1;
  pid_t m_sim = -1;
};

}  // namespace lx::rtrprotocol::testing
