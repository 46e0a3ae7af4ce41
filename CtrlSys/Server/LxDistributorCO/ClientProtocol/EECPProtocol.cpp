/*
 * Serves one client connection of the protocol. ProcessMessage dumps an incoming message if
 * dumping is on, and Dispatch finds its code in the request table and runs the handler, which
 * answers through the Answer methods and SendReply; exceptions that escape the handler become
 * error replies. Change notifications take another path: the router server calls the sink, which
 * reaches the connection through a weak pointer and may therefore outlive it. OnAccept attaches
 * the sink, and CancelRegistrations undoes this once, whether the close or the destructor comes
 * first. Interfaces to the router server come from a distributor object made on demand and shared
 * under m_distributorLock.
 */
#include "EECPProtocol.h"

#include <cstdio>

#include "EECPInterface.h"
#include "EECPRequestHandlers.h"
#include "Utilities/DeviceLogic/LxDeviceLogicProcessor.h"
#include "Interfaces/LxDistributorCO.h"
#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace {

using lx::lxep::LxepMessage;
constexpr const char* kTrafficSource = "TCP/IP";
using Handler = void (*)(CEECPProtocol&, const LxepMessage&);

// One request the server understands. With standby set it is served even while the server is not
// active; an empty logText keeps it out of the debug log.
struct RequestRow {
  std::uint32_t code;
  Handler handler;
  bool standby;
  const char* logText;
};

// Each row of the .def file becomes a table entry pointing at the Parse function of the same name,
// so a new request needs a row there and a handler, but no change here.
constexpr RequestRow kRequests[] = {
#define LX_EECP_REQUEST(code, name, standby, text) {code, &lx::eecp::server::Parse##name, standby, text},
#include "EECPRequests.def"
#undef LX_EECP_REQUEST
};

// A linear search in table order: if a code were listed twice, its first row would win.
const RequestRow* FindRequest(std::uint32_t code) {
  for (const RequestRow& row : kRequests) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// Replies of a client to the server's asynchronous messages: logged, never answered.
struct ClientReplyRow {
  std::uint32_t code;
  LxLocalLogMode level;
  const char* logText;
};
constexpr ClientReplyRow kClientReplies[] = {
    {lx::eecp::kAckReply, llmLxDebug, "TCP/IP Interface: got  cmd succeeded response."},
    {lx::eecp::ReplyCode(lx::eecp::kDevStatusChange), llmLxDebug, "TCP/IP Interface: got dev status change response."},
    {lx::eecp::ReplyCode(lx::eecp::kRtrStatusChange), llmLxDebug, "TCP/IP Interface: got rtr status change response."},
    {lx::eecp::kErrorReply, llmLxWarnings, "TCP/IP Interface: got error message."},
};

const ClientReplyRow* FindClientReply(std::uint32_t code) {
  for (const ClientReplyRow& row : kClientReplies) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// Formats whole 32-bit words only; one to three bytes left at the end are not shown. With
// breakLines a new line starts every 32 bytes: 42 bytes give ten words, with a break before the
// ninth, and the last two bytes are dropped.
std::string HexWords(std::span<const std::uint8_t> bytes, bool breakLines) {
  std::string text;
  char word[12];
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    if (breakLines && i > 0 && i % 32 == 0) text += "\r\n";
    std::snprintf(word, sizeof word, " %08x", lx::eecp::GetWord(bytes.data() + i));
    text += word;
  }
  return text;
}

}  // namespace

// ---- the sink ------------------------------------------------------------------------------------

void CEECPConnectionSink::Detach() {
  std::lock_guard guard(m_lock);
  m_connection.reset();
}

// The returned pointer keeps the connection alive while a notification is delivered. The lock is
// released on return, so sending to the client does not hold up Detach.
std::shared_ptr<CEECPProtocol> CEECPConnectionSink::Connection() {
  std::lock_guard guard(m_lock);
  return m_connection.lock();
}

// Reports success even when the connection is gone: a late notification is simply dropped. The
// caller may pass a null peStatus.
HRESULT CEECPConnectionSink::DevNotifyEvent(const std::vector<LxDevNotifyData>& poNotifyData, LxStatus* peStatus) {
  if (peStatus != nullptr) *peStatus = sLxSuccess;
  if (const auto connection = Connection()) connection->SendDevStatusChange(poNotifyData);
  return S_OK;
}

HRESULT CEECPConnectionSink::DevNotifyDisconnect(LxStatus* peStatus) {
  if (peStatus != nullptr) *peStatus = sLxSuccess;
  if (const auto connection = Connection()) lx::MethodTrace trace(connection->LogManager(), "CEECPProtocol::DevNotifyDisconnect");
  return S_OK;
}

HRESULT CEECPConnectionSink::RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData, LxStatus* peStatus) {
  if (peStatus != nullptr) *peStatus = sLxSuccess;
  if (const auto connection = Connection()) connection->SendRtrStatusChange(poNotifyData);
  return S_OK;
}

HRESULT CEECPConnectionSink::RtrPortNotifyDisconnect(LxStatus* peStatus) {
  if (peStatus != nullptr) *peStatus = sLxSuccess;
  if (const auto connection = Connection()) lx::MethodTrace trace(connection->LogManager(), "CEECPProtocol::RtrPortNotifyDisconnect");
  return S_OK;
}

// ---- the connection's life -----------------------------------------------------------------------

CEECPProtocol::CEECPProtocol(std::shared_ptr<EECPServices> services)
    : CLxepIOCPProtocol(kProtocolId),
      m_services(std::move(services)),
      m_deviceLogic(m_services->localDb
                        ? std::make_unique<CLxDeviceLogicProcessor>(m_services->localDb.Get(), m_services->presetMapper)
                        : nullptr) {
  // The initializers above read m_services rather than the parameter, which has been moved from by
  // then; that relies on m_services being declared before m_deviceLogic.
  lx::MethodTrace trace(LogManager(), "CEECPProtocol::CEECPProtocol");
  // The tables are normally loaded before the port opens; a first load that failed is tried
  // again for every client until it succeeds.
  if (!m_services->TablesLoaded()) m_services->LoadTables();
}

// After CloseConnection this does nothing more, since m_closed is already set. An exception is
// logged here because one leaving a destructor would end the program.
CEECPProtocol::~CEECPProtocol() {
  try {
    CancelRegistrations();
  } catch (...) {
    lx::LogCaught(LogManager(), "CEECPProtocol::~CEECPProtocol()");
  }
}

// Returns false while the lookup tables are still not loaded, before anything is registered. The
// sink is made here and not in the constructor because weak_from_this yields an empty pointer
// until a shared_ptr owns the object.
bool CEECPProtocol::OnAccept() {
  if (!m_services->TablesLoaded()) return false;
  m_sink = MakeComObject<CEECPConnectionSink>(weak_from_this());
  FanOut().Attach(m_sink.Get());
  // The address has its first octet in the highest byte: 0x7F000001 is written as 127.0.0.1.
  const std::uint32_t local = LocalAddress();
  const std::string localText = std::to_string(local >> 24) + "." + std::to_string((local >> 16) & 0xFF) + "." +
                                std::to_string((local >> 8) & 0xFF) + "." + std::to_string(local & 0xFF);
  Log(llmLxSystemEvents, "TCP/IP client connection opened on %s (connection number %llu) from %s.", localText.c_str(),
      static_cast<unsigned long long>(ConnectionNumber()), RemoteAddressText().c_str());
  if (m_services->openConnections) {
    Log(llmLxSystemEvents, "There are currently %zu active connections.", m_services->openConnections());
  }
  return true;
}

// Registrations are cancelled before the base closes, so that no new notification is sent through
// a connection being torn down.
bool CEECPProtocol::CloseConnection() {
  CancelRegistrations();
  CEECPInterface::UnregisterForDbChanges(this);
  return CLxepIOCPProtocol::CloseConnection();
}

void CEECPProtocol::CancelRegistrations() {
  // The exchange lets exactly one caller through, even if two threads close the connection at
  // once.
  if (m_closed.exchange(true)) return;
  // Detached before the cancelling below, so a notification that arrives meanwhile finds no
  // connection.
  if (m_sink) m_sink->Detach();
  bool hasDistributor = false;
  {
    // Held just for this look: the Make methods below take the same lock, which is not recursive,
    // and would deadlock if it were still held.
    std::lock_guard guard(m_distributorLock);
    hasDistributor = static_cast<bool>(m_distributor);
  }
  if (m_sink) {
    // Without a distributor object the connection registered nothing the router server holds.
    FanOut().Ports().Cancel(hasDistributor ? MakeRtrNotifySourceItf().Get() : nullptr, m_sink.Get());
    FanOut().Devices().Cancel(hasDistributor ? MakeDevNotifySourceItf().Get() : nullptr, m_sink.Get());
  }
  if (m_services->tielines != nullptr) m_services->tielines->UnregisterTielineChangeSubscriber(this);
  // The object is released last because the two Cancel calls above obtain their interfaces from
  // it.
  std::lock_guard guard(m_distributorLock);
  m_distributor = nullptr;
}

void CEECPProtocol::LogSocketError(const std::string& functionName, const std::error_code& error) {
  Log(llmLxErrors, "Socket error (%d) in function %s", error.value(), functionName.c_str());
}

void CEECPProtocol::LogMessage(const std::string& text) {
  if (IsLogging(llmLxDebug)) LogManager()->Log(llmLxDebug, text);
}

// The base's own trace of sent messages is not used: SendReply and SendAsync dump them.
bool CEECPProtocol::IsVerbose() { return false; }

bool CEECPProtocol::IsLogging(LxLocalLogMode level) const {
  return LogManager() != nullptr && LogManager()->IsLevelEnabled(level);
}

// A line longer than 511 characters is cut off. Long texts such as dumps therefore go to the log
// manager as strings instead.
void CEECPProtocol::Log(LxLocalLogMode level, const char* format, ...) {
  if (!IsLogging(level)) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LogManager()->Log(level, text);
}

std::int32_t CEECPProtocol::ClientAddressAsUser() const {
  const std::uint32_t a = RemoteAddress();
  return static_cast<std::int32_t>((a >> 24) | ((a >> 8) & 0xFF00) | ((a << 8) & 0xFF0000) | (a << 24));
}

// ---- requests ------------------------------------------------------------------------------------

// Dumps go to the connection's log at Debug, and to the traffic echo while a telnet client
// watches it at Debug.
bool CEECPProtocol::DumpsOn() const {
  const CLxLogFileWithEcho* echo = m_services->trafficEcho.get();
  return IsLogging(llmLxDebug) || (echo != nullptr && echo->IsLevelEnabled(llmLxDebug) && echo->GetClientCount() > 0);
}

void CEECPProtocol::WriteDump(const std::string& text) {
  if (IsLogging(llmLxDebug)) LogManager()->Log(llmLxDebug, text);
  // The level is checked again because dumping may have been turned on by the connection's own log
  // alone.
  if (CLxLogFileWithEcho* echo = m_services->trafficEcho.get(); echo != nullptr && echo->IsLevelEnabled(llmLxDebug)) {
    std::string line;
    echo->WriteEntry(llmLxDebug, kTrafficSource, text, line);
  }
}

void CEECPProtocol::ProcessMessage(const LxepMessage& message) {
  if (DumpsOn()) {
    WriteDump("Received (" + RemoteAddressText() + "): " + HexWords(message.Bytes(), false));
    char lengths[64];
    std::snprintf(lengths, sizeof lengths, "Buffer length: %zx Message Length: %x", message.Bytes().size(), message.Length());
    WriteDump(lengths);
  }
  try {
    // A handler reports a malformed body by throwing, so the client gets an error reply instead of
    // waiting for an answer; other exceptions end the same way but are logged as caught errors.
    Dispatch(message);
  } catch (const lx::eecp::DecodeError&) {
    Log(llmLxWarnings, "TCP/IP Interface: message 0x%08X from %s does not hold what its counts say.", message.Code(),
        RemoteAddressText().c_str());
    AnswerError(lx::eecp::kStatusInternal);
  } catch (...) {
    lx::LogCaught(LogManager(), "CEECPProtocol::ProcessMessage() parsing input buffer");
    AnswerError(lx::eecp::kStatusInternal);
  }
  Log(llmLxVerboseDebug, "Leaving CEECPProtocol::ParseMessage().");
}

void CEECPProtocol::Dispatch(const LxepMessage& message) {
  const std::uint32_t code = message.Code();
  // Without an isActive callback the server counts as active.
  const bool active = !m_services->isActive || m_services->isActive();
  if (const RequestRow* row = FindRequest(code); row != nullptr && (active || row->standby)) {
    if (row->logText[0] != '\0') Log(llmLxDebug, "TCP/IP Interface: got %s", row->logText);
    row->handler(*this, message);
    return;
  }
  // An error reply is accepted even when the server is not active. Otherwise it would reach the
  // check below and be answered with another error.
  if (const ClientReplyRow* reply = FindClientReply(code); reply != nullptr && (active || code == lx::eecp::kErrorReply)) {
    Log(reply->level, "%s", reply->logText);
    return;
  }
  // Tested before the unknown-code case, so a server that is not active gives this status for
  // unknown codes too.
  if (!active) {
    AnswerError(lx::eecp::kStatusNotActive);
    return;
  }
  Log(llmLxWarnings, "TCP/IP Interface: got unknown message 0x%08X from %s.", code, RemoteAddressText().c_str());
  if (IsLogging(llmLxAllEvents)) LogManager()->Log(llmLxAllEvents, "Unknown TCP message: " + HexWords(message.Bytes(), false));
  AnswerError(lx::eecp::kStatusUnknownCode);
}

std::string CEECPProtocol::Dump(std::span<const std::uint8_t> bytes) const { return HexWords(bytes, true); }

void CEECPProtocol::SendReply() {
  if (DumpsOn()) WriteDump("Sent (" + RemoteAddressText() + "):\r\n" + Dump(Reply().Bytes()));
  CLxepIOCPProtocol::SendReply();
}

void CEECPProtocol::SendAsync(std::span<const std::uint8_t> message) {
  if (DumpsOn()) WriteDump("Sent async (" + RemoteAddressText() + "):\r\n" + Dump(message));
  SendUnsolicited(message);
}

// Passes on word 1 of the request, the word that holds a frame's sequence number, so the reply can
// be tied to its request after other messages have been handled.
lx::lxep::LxepReply CEECPProtocol::BeginDetachedReply(const LxepMessage& message, std::uint32_t code) {
  lx::lxep::LxepReply reply;
  reply.Begin(kProtocolId, NextSequence(), code, message.RawWord(1));
  return reply;
}

void CEECPProtocol::SendDetached(lx::lxep::LxepReply& reply) {
  if (reply.Size() > lx::eecp::kMaxFrameLength) {
    // Logged first, while the reply still has its own code and size; MakeError then turns it into
    // the error reply.
    LogTooLarge(reply.Word(3), reply.Size());
    reply.MakeError(lx::eecp::kStatusUnreadable);
  }
  SendAsync(reply.Take());
}

// The limit applies to header and body together, and a frame of exactly kMaxFrameLength still
// fits.
bool CEECPProtocol::FitsOneFrame(std::size_t bytes) {
  return bytes + lx::lxep::kReplyHeaderBytes <= lx::eecp::kMaxFrameLength;
}

void CEECPProtocol::LogTooLarge(std::uint32_t code, std::size_t bytes) {
  Log(llmLxWarnings, "The reply 0x%08X of %zu bytes to %s is larger than a client takes; answered as too large.", code,
      bytes, RemoteAddressText().c_str());
}

// Answer calls this before it begins its reply, so no part of the oversized body has been written.
void CEECPProtocol::AnswerTooLarge(std::uint32_t code, std::size_t bytes) {
  LogTooLarge(code, bytes);
  AnswerError(lx::eecp::kStatusUnreadable);
}

// Reached when a message cannot be split any further. The other parts of the same notification are
// still sent.
void CEECPProtocol::DropOversizedItem() {
  Log(llmLxErrors, "An unsolicited record for %s is larger than a client takes; it is not sent.",
      RemoteAddressText().c_str());
}

void CEECPProtocol::AnswerError(std::uint32_t eecpStatus) {
  InitReplyHeader(lx::eecp::kErrorReply);
  SetErrorReply(eecpStatus);
  SendReply();
}

void CEECPProtocol::AnswerAck() {
  SetAckReply();
  SendReply();
}

// The converted statuses keep their order, so a client can match them by position. Going through
// Answer also gives a long list the size check.
void CEECPProtocol::AnswerStatusList(std::uint32_t code, const std::vector<LxStatus>& statuses) {
  lx::eecp::StatusListReply<0> body;
  for (LxStatus status : statuses) body.items.push_back(LxStatusToEECPStatus(status));
  Answer(code, body);
}

// ---- the distributor object ----------------------------------------------------------------------

template <class I>
ComPtr<I> CEECPProtocol::DistributorInterface(const char* operation) {
  const std::string name = std::string("CEECPProtocol::") + operation;
  lx::MethodTrace trace(LogManager(), name.c_str());
  // Held while the object is made and queried, so threads asking at the same time share one
  // distributor object.
  std::lock_guard guard(m_distributorLock);
  if (!m_distributor && m_services->makeDistributor) m_distributor = m_services->makeDistributor();
  ComPtr<I> itf;
  // A failed query may mean the object no longer works, so it is replaced. This call still returns
  // null without trying the new object; the next call uses it.
  if (!m_distributor || FAILED(m_distributor->QueryInterface(I::kIid, itf.PutVoid()))) {
    m_distributor = m_services->makeDistributor ? m_services->makeDistributor() : nullptr;
    return nullptr;
  }
  return itf;
}

// Like the other Make methods below, this may return null, which callers must check before use.
ComPtr<ILxDevControl2Itf> CEECPProtocol::MakeDevControl2Itf() {
  return DistributorInterface<ILxDevControl2Itf>("MakeDevControl2Itf");
}
ComPtr<ILxDevMultiTakeItf> CEECPProtocol::MakeDevMultiTakeItf() {
  return DistributorInterface<ILxDevMultiTakeItf>("MakeDevMultiTakeItf");
}
ComPtr<ILxDevNotifySource2Itf> CEECPProtocol::MakeDevNotifySourceItf() {
  return DistributorInterface<ILxDevNotifySource2Itf>("MakeDevNotifySourceItf");
}
// Returns the general distributor interface, despite the narrower method name.
ComPtr<ILxDistributorItf> CEECPProtocol::MakeTielineStatusItf() {
  return DistributorInterface<ILxDistributorItf>("MakeTielineStatusItf");
}
// The interface returned is ILxRtrControl4Itf, although the method name says 2.
ComPtr<ILxRtrControl4Itf> CEECPProtocol::MakeRtrControl2Itf() {
  return DistributorInterface<ILxRtrControl4Itf>("MakeRtrControl2Itf");
}
ComPtr<ILxRtrPortNotifySource4Itf> CEECPProtocol::MakeRtrNotifySourceItf() {
  return DistributorInterface<ILxRtrPortNotifySource4Itf>("MakeRtrNotifySourceItf");
}
