// The agent protocol's process requests: announcements of a peer's processes, image names and
// kills. Process object pointers (LXAP_GETPROCPTR, LXAP_ITFPTR) have no handler: object
// references do not leave their host, so a request for one is answered with nothing, as for a
// process without an object.
#include "Server/LxAgent/AgentProtocol.h"
#include "Server/LxAgent/LxapDocument.h"
#include "Server/LxAgent/ProcessTable.h"
#include "Utilities/CtrlState/Ipv4Text.h"

namespace lx::agent {

void AgentProtocol::OnPing(const CXmlParseNode& element, const RequestContext& from) {
  // Announcements change the states the master sees: only from this host and the controllers.
  if (!IsKnownSender(from.address)) return;
  std::vector<AnnouncedProcess> entries;
  for (const CXmlParseNode* process : lxap::Children(element, "LX4000_PROCESS")) {
    entries.push_back({lxap::ReadInteger(lxap::ChildText(*process, "PID")),
                       lxap::ReadInteger(lxap::ChildText(*process, "STATUS"))});
  }
  m_table.ProcessStateUpdate(entries);
}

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

void AgentProtocol::OnImageData(const CXmlParseNode& element, const RequestContext& from) {
  if (!IsKnownSender(from.address)) return;
  m_table.SetImageName(lxap::ReadInteger(lxap::ChildText(element, "PID")), lxap::ChildText(element, "NAME"));
}

void AgentProtocol::OnServiceQuery(const CXmlParseNode& element, const RequestContext& from) {
  std::string state = "ERROR";
  try {
    state = m_services.IsServiceRunning(lxap::ChildText(element, "NAME")) ? "STARTED" : "STOPPED";
  } catch (...) {
    state = "ERROR";
  }
  Reply(lxap::Document("LXAP_SVCQUERYRSP").SetText(state).Text(), from);
}

}  // namespace lx::agent
