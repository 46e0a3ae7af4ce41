/*
 * Turns each LXEP request into a call on IPartnerPortServices and a reply. The server gets its
 * protocol objects from a factory, and all of them share one services reference and one log
 * pointer, so both must outlive the running port. A message passes from ProcessMessage, which
 * catches exceptions, through Dispatch to a handler that decodes it before any service is called.
 * Every reply is built in the same order: InitReplyHeader, then the body, then SendReply. The log
 * may be null, in which case requests are answered without logging.
 */
#include "Server/LxRtrServerCO/Partner/RouterServerPort.h"

#include <cstdio>
#include <exception>

#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/EECP/EECPStatus.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

namespace {

constexpr std::uint32_t kRouterEntryMark = 3;
constexpr std::size_t kMaxReplyBytes = 65536;

std::uint32_t Flag(bool value) { return value ? 1 : 0; }

// A text takes a count word and at most two bytes per UTF-8 byte.
std::size_t TextBytesAtMost(const std::string& text) { return 4 + 2 * text.size(); }

// An upper bound, not the exact size: the second control point is counted even for a router that
// has one. A 3-byte name and two 7-byte addresses give 28 + 10 + 12 + 18 + 12 + 18 = 98 bytes.
std::size_t EntryBytesAtMost(const rtr_partner::RouterStatus& router) {
  return 4 * 7 + TextBytesAtMost(router.name) + 4 * 3 + TextBytesAtMost(router.primary.address) + 4 * 3 +
         TextBytesAtMost(router.secondary.address);
}

// Eight hex digits at most plus the terminator, so 12 bytes hold any value.
std::string Hex(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

std::string HeldWords(const lx::lxep::LxepMessage& message) {
  std::string words;
  char word[12];
  for (std::size_t i = 0; i < message.WordCount(); ++i) {
    std::snprintf(word, sizeof word, " %08x", message.Word(i));
    words += word;
  }
  return words;
}

class RouterServerFactory final : public CLxepIOCPProtocolFactory {
 public:
  RouterServerFactory(rtr_partner::IPartnerPortServices& services, CLogFileManager2* log)
      : m_services(services), m_log(log) {}
  std::shared_ptr<CLxepIOCPProtocol> Create() override {
    return std::make_shared<CLxepRouterServerProtocol>(m_services, m_log);
  }

 private:
  rtr_partner::IPartnerPortServices& m_services;
  CLogFileManager2* m_log;
};

}  // namespace

CLxepRouterServerProtocol::CLxepRouterServerProtocol(rtr_partner::IPartnerPortServices& services, CLogFileManager2* log)
    : CLxepIOCPProtocol(rtr_partner::kProtocolId), m_services(services), m_log(log) {}

void CLxepRouterServerProtocol::ProcessMessage(const lx::lxep::LxepMessage& message) {
  if (IsVerbose()) {
    LogReceived(message, llmLxDebug, "Message received from " + RemoteAddressText() + ":");
    LogMessage("Buffer length: " + Hex(static_cast<std::uint32_t>(message.Bytes().size())) +
               " Message Length: " + Hex(message.Length()));
  }
  // An exception from a decoder or a service ends here, so the sender gets an internal error
  // instead of waiting for a reply.
  try {
    Dispatch(message);
  } catch (const std::exception& e) {
    if (m_log) m_log->Log(llmLxErrors, std::string("Caught an exception parsing input buffer: ") + e.what() + ".");
    SendError(lx::eecp::kStatusInternal);
  } catch (...) {
    lx::LogCaught(m_log, "CLxepRouterServerProtocol::ProcessMessage() parsing input buffer");
    SendError(lx::eecp::kStatusInternal);
  }
}

void CLxepRouterServerProtocol::Dispatch(const lx::lxep::LxepMessage& message) {
  switch (message.Code()) {
    case rtr_partner::kDevTake:
      return OnDevTake(message);
    case rtr_partner::kRtrTake:
      return OnRtrTake(message);
    case rtr_partner::kSetRtrLPR:
      return OnSetRtrLPR(message);
    case rtr_partner::kRtrStatusRequest:
      return OnRtrStatusRequest();
    // Acknowledged only; neither code reaches the services.
    case rtr_partner::kNotifyMnemonicChange:
    case rtr_partner::kPing:
      SetAckReply();
      return SendReply();
    case rtr_partner::kNotifyDatabaseChange:
      // The acknowledgement goes out before the reload is asked for, so the sender does not wait
      // for NotifyDatabaseChange.
      SetAckReply();
      SendReply();
      return m_services.NotifyDatabaseChange();
    default:
      // The level is checked first so that the hex dump of the whole message is built only when it
      // will be logged.
      if (m_log && m_log->IsLevelEnabled(llmLxAllEvents)) LogReceived(message, llmLxAllEvents, "Unknown TCP message: ");
      return SendError(lx::eecp::kStatusUnknownCode);
  }
}

void CLxepRouterServerProtocol::OnDevTake(const lx::lxep::LxepMessage& message) {
  const auto request = rtr_partner::DecodeDevTake(message);
  if (!request) return SendError(lx::eecp::kStatusBadRequest);
  std::vector<LxStatus> statuses;
  // Called whether or not this controller is active, unlike the two handlers below. The list
  // starts empty and the service fills it; the overall status is dropped because the reply carries
  // the item statuses.
  m_services.TakeByMode(request->userId, request->dstDevId, request->takes, &statuses);
  SendStatuses(message.Code() | lx::lxep::kReplyBit, statuses);
}

void CLxepRouterServerProtocol::OnRtrTake(const lx::lxep::LxepMessage& message) {
  const auto request = rtr_partner::DecodeRtrTake(message);
  if (!request) return SendError(lx::eecp::kStatusBadRequest);
  // Filled in advance so that the skipped case still answers once per take: three takes on an
  // active controller return three times sLxNotActive.
  std::vector<LxStatus> statuses(request->takes.size(), sLxNotActive);
  // The active controller switches the routers itself: what its partner mirrors is not applied.
  if (!m_services.IsControllerActive()) m_services.TakeByLevel(request->userId, request->takes, &statuses);
  SendStatuses(message.Code() | lx::lxep::kReplyBit, statuses);
}

void CLxepRouterServerProtocol::OnSetRtrLPR(const lx::lxep::LxepMessage& message) {
  const auto request = rtr_partner::DecodeSetRtrLPR(message);
  if (!request) return SendError(lx::eecp::kStatusBadRequest);
  std::vector<LxStatus> statuses(request->items.size(), sLxNotActive);
  if (!m_services.IsControllerActive()) m_services.SetPeerLPRState(request->userId, request->items, &statuses);
  SendStatuses(message.Code() | lx::lxep::kReplyBit, statuses);
}

void CLxepRouterServerProtocol::OnRtrStatusRequest() {
  InitReplyHeader(rtr_partner::kRtrStatusRequest | lx::lxep::kReplyBit);
  // Holds the place of the entry count, which is known only after the loop; SetWord(5) writes it.
  Reply().AppendWord(0);
  std::uint32_t entries = 0;
  const auto appendControlPoint = [this](std::uint32_t mark, const rtr_partner::ControlPointStatus& cp) {
    Reply().AppendWord(mark);
    Reply().AppendWord(Flag(cp.active));
    Reply().AppendWord(Flag(cp.online));
    Reply().AppendWideString(cp.address);
  };
  for (const rtr_partner::RouterStatus& router : m_services.RouterStatusList()) {
    // The list ends with the last entry that surely fits the client's receive buffer.
    if (Reply().Size() + EntryBytesAtMost(router) > kMaxReplyBytes) break;
    Reply().AppendWord(kRouterEntryMark);
    Reply().AppendWord(static_cast<std::uint32_t>(router.routerId));
    Reply().AppendWideString(router.name);
    Reply().AppendWord(Flag(router.primaryObject));
    Reply().AppendWord(Flag(router.active));
    Reply().AppendWord(Flag(router.online));
    Reply().AppendWord(static_cast<std::uint32_t>(router.controlPoints));
    appendControlPoint(1, router.primary);
    // The count word sent above tells the reader whether this second block follows.
    if (router.controlPoints == 2) appendControlPoint(0, router.secondary);
    ++entries;
  }
  Reply().SetWord(5, entries);
  SendReply();
}

void CLxepRouterServerProtocol::SendStatuses(std::uint32_t code, const std::vector<LxStatus>& statuses) {
  std::vector<std::uint32_t> codes;
  codes.reserve(statuses.size());
  // The order is kept: the sender matches statuses to its items by position.
  for (LxStatus status : statuses) codes.push_back(LxStatusToEECPStatus(status));
  InitReplyHeader(code);
  AppendIntList(codes);
  SendReply();
}

void CLxepRouterServerProtocol::SendError(std::uint32_t value) {
  // The header carries kErrorReply, not the request's code with the reply bit, so an error cannot
  // be read as a status list.
  InitReplyHeader(lx::lxep::kErrorReply);
  SetErrorReply(value);
  SendReply();
}

void CLxepRouterServerProtocol::LogReceived(const lx::lxep::LxepMessage& message, LxLocalLogMode level,
                                            const std::string& lead) {
  if (m_log) m_log->Log(level, lead + HeldWords(message));
}

void CLxepRouterServerProtocol::LogSocketError(const std::string& functionName, const std::error_code& error) {
  if (m_log)
    m_log->Log(llmLxErrors, "Socket error (" + std::to_string(error.value()) + ") in function " + functionName);
}

void CLxepRouterServerProtocol::LogMessage(const std::string& text) {
  if (m_log) m_log->Log(llmLxDebug, text);
}

// False without a log, which spares ProcessMessage the building of its debug texts.
bool CLxepRouterServerProtocol::IsVerbose() { return m_log != nullptr && m_log->IsLevelEnabled(llmLxDebug); }

lx::lxep::LxepServerSettings CRtrServerPort::DefaultSettings(CLogFileManager2* log) {
  lx::lxep::LxepServerSettings settings;
  settings.port = rtr_partner::kPort;
  settings.workers = 1;
  settings.maxConnections = 5;
  settings.protocolId = rtr_partner::kProtocolId;
  settings.admission = lx::lxep::LxepAdmission::ThisHostAndPartnerController();
  // The lambda keeps the raw pointer, so the log must live as long as a server started with these
  // settings.
  if (log) settings.log = [log](const std::string& line) { log->Log(llmLxErrors, line); };
  return settings;
}

bool CRtrServerPort::Start(rtr_partner::IPartnerPortServices& services, CLogFileManager2* log,
                           const lx::lxep::LxepServerSettings& settings) {
  return m_server.Start(settings, std::make_shared<RouterServerFactory>(services, log));
}
