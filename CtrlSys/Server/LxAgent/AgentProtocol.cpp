#include "Server/LxAgent/AgentProtocol.h"

#include <cstdlib>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Server/LxAgent/LxapDocument.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/Log/LocalLogFile2.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::agent {

namespace {
constexpr const char* kLogSource = "LXAGENT";
constexpr const char* kSocketLogSource = "SOCKET";
}  // namespace

// Peers' announcements (LXAP_PING, LXAP_IMAGEDATA) have no handler: the agent keeps records of
// this host only, and what another host says must never change them (a forged STATUS of rogue
// would have the master kill a component, a forged name attach the wrong one).
const AgentProtocol::OpcodeEntry AgentProtocol::kOpcodes[] = {
    {"LXAP_TERMPROC", &AgentProtocol::OnTermProc},
    {"LXAP_GETIMAGE", &AgentProtocol::OnGetImage},
    {"LXAP_EXECSHELL", &AgentProtocol::OnExecShell},
    {"LXAP_GETPROCPTR", &AgentProtocol::OnProcessObject},
    {"LXAP_ITFPTR", &AgentProtocol::OnProcessObject},
    {"LXAP_CONTROLLX", &AgentProtocol::OnControlService},
    {"LXAP_READREG", &AgentProtocol::OnReadReg},
    {"LXAP_WRITEREG", &AgentProtocol::OnWriteReg},
    {"LXAP_DELETEREG", &AgentProtocol::OnDeleteReg},
    {"LXAP_SVCQUERYLX", &AgentProtocol::OnServiceQuery},
};

AgentProtocolSettings AgentProtocolSettings::FromRegistry() {
  AgentProtocolSettings settings;
  settings.remoteControl = ReadCtrlSysConfigDword("AgentRemoteControl") != 0;
  settings.controllers = ControllerAddresses::FromRegistry();
  settings.programFolder = GetSystemPath(kLxPathBin, IsPredecessorProduct());
  settings.shellPrograms = AllowedProgramsFromSetting(ReadCtrlSysConfigString("AgentShellPrograms"));
  settings.serviceBackEnd = lx::ChooseServiceBackEnd(std::getenv(lx::kServiceControlVariable), lx::SystemdRuns());
  return settings;
}

AgentProtocol::AgentProtocol(AgentProtocolSettings settings, ProcessTable& table, lx::IServiceControl& services,
                             CLocalLogFile2* log)
    : m_settings(std::move(settings)),
      m_table(table),
      m_log(log),
      m_commands(m_settings.shellPrograms),
      m_buffer(lxap::kMaxDatagram),
      m_actions(std::make_unique<ServiceActions>(services, m_settings.serviceBackEnd, table, m_settings.programFolder,
                                                 log, m_settings.serviceTimes)) {}

AgentProtocol::~AgentProtocol() { Stop(); }

std::vector<std::string> AgentProtocol::HandledOpcodes() {
  std::vector<std::string> names;
  for (const OpcodeEntry& entry : kOpcodes) names.emplace_back(entry.name);
  return names;
}

bool AgentProtocol::Start() {
  Log(llmLxSystemEvents, "Starting LxAgent service.");
  const auto adapters = lx::GetAdapterIpv4Addresses();
  if (!adapters) Log(llmLxErrors, "Error getting IP address table data.");
  m_agentAddress = ChooseAgentAddress(adapters.value_or(std::vector<lx::AdapterIpv4Address>{}), m_settings.controllers,
                                      m_log);
  asio::error_code error;
  m_socket.open(asio::ip::udp::v4(), error);
  if (!error) m_socket.set_option(asio::socket_base::broadcast(true), error);
  if (!error) m_socket.bind({asio::ip::address_v4::any(), m_settings.port}, error);
  Log(llmLxSystemEvents, "LxAgent running on NIC " + lx::FormatDottedIPv4(m_agentAddress));
  if (error) {
    if (m_log != nullptr) {
      m_log->WriteEntry(llmLxErrors, kSocketLogSource,
                        "Error binding to address.  Please check cables/hubs for malfunctions.:\tError code returned was " +
                            std::to_string(error.value()) + ".");
    }
    m_socket.close(error);
    return false;
  }
  Receive();
  m_thread = std::thread([this] { m_io.run(); });
  return true;
}

void AgentProtocol::Stop() {
  if (m_thread.joinable()) {
    asio::post(m_io, [this] {
      asio::error_code ignored;
      m_socket.close(ignored);
    });
    m_thread.join();
  }
  // No request comes in any more; replies of the actions still running go nowhere.
  m_actions.reset();
}

void AgentProtocol::Receive() {
  m_socket.async_receive_from(asio::buffer(m_buffer), m_sender, [this](const asio::error_code& error, std::size_t n) {
    if (error == asio::error::operation_aborted || !m_socket.is_open()) return;
    const RequestContext from{m_sender.address().is_v4() ? m_sender.address().to_v4().to_uint() : 0, m_sender.port()};
    // The agent's own datagrams are not handled.
    const bool own = from.address == m_agentAddress && from.port == m_settings.port;
    if (!error && n > 0 && !own) {
      try {
        HandleDatagram(std::string_view(m_buffer.data(), n), from);
      } catch (...) {
        Log(llmLxSystemEvents, lx::CaughtExceptionLine("AgentProtocol::Receive() parsing message"));
      }
    }
    Receive();
  });
}

void AgentProtocol::HandleDatagram(std::string_view datagram, const RequestContext& from) {
  lxap::DecodeDatagram(datagram, HandledOpcodes(), [&](const CXmlParseNode& element) {
    for (const OpcodeEntry& entry : kOpcodes) {
      if (element.GetName() == entry.name) (this->*entry.handler)(element, from);
    }
  });
}

void AgentProtocol::Send(const std::string& text, std::uint32_t address, std::uint16_t port) {
  if (text.empty() || text.size() > lxap::kMaxReply || !m_socket.is_open()) return;
  asio::error_code error;
  const std::size_t sent =
      m_socket.send_to(asio::buffer(text), {asio::ip::address_v4(address), port == 0 ? lxap::kPort : port}, 0, error);
  const bool failed = error || sent != text.size();
  if (failed && !m_lastSendFailed) Log(llmLxErrors, "Error sending UDP message.");
  m_lastSendFailed = failed;
}

void AgentProtocol::Reply(const std::string& text, const RequestContext& to) { Send(text, to.address, to.port); }

void AgentProtocol::ReplyToAgentPort(const std::string& text, const RequestContext& to) {
  Send(text, to.address, lxap::kPort);
}

void AgentProtocol::PostReply(const std::string& text, const RequestContext& to) {
  asio::post(m_io, [this, text, to] { Reply(text, to); });
}

void AgentProtocol::SendAck(const RequestContext& to) { Reply(lxap::Document("LXAP_ACK").Text(), to); }

void AgentProtocol::SendNack(const std::string& reason, const RequestContext& to) {
  Reply(lxap::Document("LXAP_NACK").SetText(reason).Text(), to);
}

bool AgentProtocol::IsKnownSender(std::uint32_t address) const {
  const auto& [primary, secondary] = m_settings.controllers;
  if (address == lx::kLoopbackIPv4 || (primary && address == *primary) || (secondary && address == *secondary)) {
    return true;
  }
  const auto adapters = lx::GetAdapterIpv4Addresses();
  if (!adapters) return false;
  for (const lx::AdapterIpv4Address& adapter : *adapters) {
    if (lx::NetworkToHostOrder(adapter.address) == address) return true;
  }
  return false;
}

bool AgentProtocol::MayChangeHost(const RequestContext& from) {
  if (m_settings.remoteControl && IsKnownSender(from.address)) return true;
  SendNack("", from);
  return false;
}

void AgentProtocol::Log(LxLocalLogMode level, const std::string& text) {
  if (m_log != nullptr) m_log->WriteEntry(level, kLogSource, text);
}

}  // namespace lx::agent
