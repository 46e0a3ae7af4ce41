/*
 * Runs an agent's body under the service wrapper, turns its outcome into the exit code and writes
 * the agent's log. The wrapper's stop callback clears the flag that the body watches; a body that
 * cannot start returns the false of CannotServe, which becomes a failed exit.
 */
#include "Frame/AgentProgram.h"

#include <cstdio>
#include <vector>

#include "Platform/ServiceWrapper/ServiceWrapper.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace lx::snmp {

int RunAgentProgram(const std::string& serviceName, int argc, char** argv,
                    const std::function<bool(const std::atomic<bool>& running)>& body) {
  // Trace lines reach the journal (or a test's output file) as they are written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  ServiceWrapper wrapper(serviceName);
  wrapper.SetReportToEventLog(true);
  std::atomic<bool> running{true};
  // Stays true when the wrapper does not run the body, so the wrapper's own code is then returned.
  bool served = true;
  const int code = wrapper.RunCommandLine(
      std::vector<std::string>(argv + 1, argv + argc), [&] { served = body(running); },
      [&running] { running = false; },
      "  " + serviceName + " [-Service, -InstallService (-Install), -UninstallService (-Uninstall)]");
  // Only kServiceExitDone is replaced; another code from the wrapper passes through.
  return code == kServiceExitDone && !served ? kServiceExitFailed : code;
}

bool CannotServe(const std::string& reason, AgentLog* log) {
  const std::string line = reason + "; stopping";
  if (log) log->Write(line);
  std::fprintf(stderr, "%s\n", line.c_str());
  return false;
}

AgentLog::AgentLog(const std::string& fileName, std::string source, std::uint16_t echoPort)
    : m_source(std::move(source)), m_file(std::make_unique<CLxLogFileWithEcho>(true, echoPort, kEchoHistory)) {
  m_file->SetLogMode(llmLxAllEvents);
  if (fileName.empty()) return;
  m_file->SetFileName(GetSystemPath(kLxPathLogs, false) + fileName);
  m_file->Open();
}

// Defined here because the header only forward-declares the log file's class, and unique_ptr needs
// the full type to delete it.
AgentLog::~AgentLog() = default;

void AgentLog::Write(const std::string& text) {
  m_file->WriteEntry(llmLxSystemEvents, m_source, text);
  m_file->Flush();
}

}  // namespace lx::snmp
