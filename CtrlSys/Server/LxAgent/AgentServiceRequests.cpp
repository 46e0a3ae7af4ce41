// The agent protocol's service requests: the state of a service (anyone may ask) and starting,
// stopping and restarting one of the system's services (a host change). Each control request is
// answered once its action is done, with its true result.
#include "Server/LxAgent/AgentProtocol.h"
#include "Server/LxAgent/LxapDocument.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::agent {

namespace {

std::string ServiceResponse(const std::string& word) { return lxap::Document("LXAP_SERVICERSP").SetText(word).Text(); }

}  // namespace

void AgentProtocol::OnControlService(const CXmlParseNode& element, const RequestContext& from) {
  if (!MayChangeHost(from)) return;
  const std::string name = lxap::ChildText(element, "NAME");
  const std::string command = lxap::ChildText(element, "COMMAND");
  const auto replyLater = [this, from](const std::string& word) { PostReply(ServiceResponse(word), from); };
  if (command == "START") return Reply(ServiceResponse(m_actions->Start(name)), from);
  if (command == "STOP") return m_actions->Stop(name, replyLater);
  if (command == "RESTART") return m_actions->Restart(name, replyLater);
  Reply(ServiceResponse("ERROR"), from);
}

void AgentProtocol::OnServiceQuery(const CXmlParseNode& element, const RequestContext& from) {
  const std::string name = lxap::ChildText(element, "NAME");
  std::string state = "ERROR";
  try {
    state = m_actions->State(name);
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("AgentProtocol::OnServiceQuery() reading the state of " + name));
    state = "ERROR";
  }
  Reply(lxap::Document("LXAP_SVCQUERYRSP").SetText(state).Text(), from);
}

}  // namespace lx::agent
