// What every SNMP agent program shares: its command line and service run through the service
// wrapper, and its log file (in the system's logs folder, echoed to telnet clients).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CLxLogFileWithEcho;

namespace lx::snmp {

// The program's whole life: runs `body` as the service until a stop request clears `running`;
// -Service, -InstallService and -UninstallService as the service wrapper handles them. The body
// answers whether it served: false when it could not start (having said why: CannotServe), and
// the program then ends as failed, so that its service manager shows it and may start it again.
int RunAgentProgram(const std::string& serviceName, int argc, char** argv,
                    const std::function<bool(const std::atomic<bool>& running)>& body);

class AgentLog {
 public:
  static constexpr std::uint32_t kEchoHistory = 1000;
  // An empty file name: the entries are only echoed.
  AgentLog(const std::string& fileName, std::string source, std::uint16_t echoPort);
  ~AgentLog();
  // One entry at System Events, flushed.
  void Write(const std::string& text);

 private:
  std::string m_source;
  std::unique_ptr<CLxLogFileWithEcho> m_file;
};

// Why the agent cannot serve: "<reason>; stopping" on standard error (the console that ran it,
// the journal) and in `log` when given. False, for the body to answer.
bool CannotServe(const std::string& reason, AgentLog* log = nullptr);

}  // namespace lx::snmp
