// The agent protocol's process requests: image names, kills and commands. Process object pointers (LXAP_GETPROCPTR, LXAP_ITFPTR) are refused with an
// empty NACK: object references do not leave their host.
#include "Server/LxAgent/AgentProtocol.h"
#include "Server/LxAgent/LxapDocument.h"
#include "Server/LxAgent/ProcessTable.h"
#include "Utilities/CtrlState/Ipv4Text.h"

namespace lx::agent {

void AgentProtocol::OnTermProc(const CXmlParseNode& element, const RequestContext& from) {
  if (!MayChangeHost(from)) return;
  for (const std::string& text : lxap::ChildTexts(element, "PID")) {
    // The table kills only processes that run one of the system's programs.
    if (const std::int32_t pid = lxap::ReadInteger(text); pid != 0) m_table.KillProcess(pid);
  }
}

void AgentProtocol::OnGetImage(const CXmlParseNode& element, const RequestContext& from) {
  const std::int32_t pid = lxap::ReadInteger(lxap::ChildText(element, "PID"));
  if (pid == 0) return;
  Log(llmLxSystemEvents, "Sending image name for process ID " + std::to_string(pid));
  const std::string image = m_table.GetImageName(pid);
  if (image.empty()) return;
  ReplyToAgentPort(lxap::Document("LXAP_IMAGEDATA")
                       .Add("HOST_NAME", lx::FormatDottedIPv4(m_agentAddress))
                       .Add("PID", std::to_string(pid))
                       .Add("NAME", image)
                       .Text(),
                   from);
}

void AgentProtocol::OnExecShell(const CXmlParseNode& element, const RequestContext& from) {
  if (!MayChangeHost(from)) return;
  for (const std::string& command : lxap::ChildTexts(element, "COMMAND")) {
    if (command.empty()) continue;
    // Runs on the socket thread until the program ends; its output is not used.
    const CommandRunner::Result result = m_commands.Run(command);
    switch (result.outcome) {
      case CommandRunner::Outcome::kRan:
        Log(llmLxSystemEvents, "Command " + result.program + " ended with " + result.exit.Describe() + ".");
        break;
      case CommandRunner::Outcome::kNotAllowed:
        Log(llmLxErrors, "Command refused: " + result.program + " is not an allowed program.");
        break;
      case CommandRunner::Outcome::kUnreadable:
        Log(llmLxErrors, "Command refused: unreadable command line.");
        break;
      case CommandRunner::Outcome::kCannotStart:
        Log(llmLxErrors, "Command " + result.program + " could not be started.");
        break;
    }
  }
}

void AgentProtocol::OnProcessObject(const CXmlParseNode&, const RequestContext& from) { SendNack("", from); }

}  // namespace lx::agent
