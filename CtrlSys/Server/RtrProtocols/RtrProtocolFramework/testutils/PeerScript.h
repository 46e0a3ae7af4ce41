// A router simulator script as a process of its own: "python3 <script> <journal file> <args...>".
// The script prints one line once it is up (its port, or "ready") and appends one line to the
// journal per message it receives. Stopped, and the journal removed, when the object goes.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace lx::rtrprotocol::testing {

class PeerScript {
 public:
  // Throws when the script does not come up.
  PeerScript(const std::string& script, const std::vector<std::string>& args);
  ~PeerScript();
  PeerScript(const PeerScript&) = delete;
  PeerScript& operator=(const PeerScript&) = delete;

  const std::string& FirstLine() const { return m_firstLine; }
  std::vector<std::string> Journal() const;
  // Waits (5 s at most) until `count` journal lines that begin with `prefix` are there.
  bool WaitForJournal(const std::string& prefix, std::size_t count = 1) const;
  void Stop();

 private:
  std::filesystem::path m_journal;
  pid_t m_pid = -1;
  std::string m_firstLine;
};

}  // namespace lx::rtrprotocol::testing
