#include "Utilities/EECP/EECPProtocolClient.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "Platform/Net/Endpoint.h"
#include "Platform/Net/SharedIoContext.h"
#include "Utilities/EECP/EECPMessages.h"
#include "Utilities/EECP/EECPStatus.h"
#include "Utilities/Log/LogCaught.h"

using namespace lx::eecp;

namespace {

constexpr int kPingTimeoutMs = 2500;
constexpr int kPasses = 6;
constexpr std::uint32_t kIdleChecks = 1001;
// A reply is awaited this long. A request is sent once: the stream loses nothing, and a take
// sent again because its reply was slow would be carried out twice.
constexpr auto kReplyWait = std::chrono::seconds(5);
// A client without a connection searches again after this long.
constexpr auto kSearchPeriod = std::chrono::seconds(50);
// The pause before searching again after a controller answered "not active": the first, and the
// most it grows to by doubling (a standby, or a controller that has not learnt its role yet, is
// not asked again and again at once).
constexpr std::int64_t kFirstSearchPauseMs = 100;
constexpr std::int64_t kLongestSearchPauseMs = 5000;
constexpr std::size_t kMaxDeliveries = 10000;

LxStatus Translate(std::uint32_t code) { return EECPStatusToLxStatus(code); }

// The clients whose sinks the current thread is calling (a sink may cancel itself, or call
// another client).
thread_local std::vector<const CEECPProtocolClient*> tCallingSinksOf;

}  // namespace

// ---- construction --------------------------------------------------------------------------------

CEECPProtocolClient::CEECPProtocolClient(std::uint32_t address, std::uint16_t port)
    : m_port(port), m_fixedAddress(true), m_fixedAddressValue(address) {
  StartThreads();
  ConnectionProcedure();
}

CEECPProtocolClient::CEECPProtocolClient(bool connectNow, bool hostNamesOnly)
    : CEECPProtocolClient(DefaultControllerDirectory(), connectNow, hostNamesOnly) {}

CEECPProtocolClient::CEECPProtocolClient(bool connectNow, ILxDevNotifySink2Itf* devSink,
                                         ILxRtrPortNotifySink4Itf* rtrSink)
    : CEECPProtocolClient(DefaultControllerDirectory(), connectNow, false, devSink, rtrSink) {}

CEECPProtocolClient::CEECPProtocolClient(bool connectNow, ILxRtrPortNotifySink4Itf* rtrSink)
    : CEECPProtocolClient(DefaultControllerDirectory(), connectNow, false, nullptr, rtrSink) {}

CEECPProtocolClient::CEECPProtocolClient(EECPControllerDirectory directory, bool connectNow,
                                         bool hostNamesOnly, ILxDevNotifySink2Itf* devSink,
                                         ILxRtrPortNotifySink4Itf* rtrSink, std::uint16_t port)
    : m_rtrSink(rtrSink), m_devSink(devSink), m_directory(std::move(directory)), m_port(port),
      m_hostNamesOnly(hostNamesOnly) {
  StartThreads();
  if (connectNow) ConnectionProcedure();
  else RequestSearch();
}

CEECPProtocolClient::~CEECPProtocolClient() {
  StopThreads();
  CloseWithoutNotice();
  // A connection the loop ended may still be in its closed handler (ending it and telling the
  // delivery): that handler touches this client, so its end is waited for.
  lx::net::SharedIoContext().RunOnLoop([] {});
  // Nothing is called on the sinks here: the client holds no reference of theirs, and their
  // owner may have let them go already.
}

void CEECPProtocolClient::StartThreads() {
  m_delivery = std::thread([this] { DeliveryLoop(); });
  m_search = std::thread([this] { SearchLoop(); });
}

// The delivery thread ends first, while a request that its sink makes can still be answered;
// what it has not delivered yet is dropped, so that no sink is called once destruction began.
void CEECPProtocolClient::StopThreads() {
  {
    std::lock_guard lock(m_deliveryLock);
    m_stop = true;
  }
  {
    // A request still waiting (the delivery thread's registration, say) fails at once.
    std::lock_guard state(m_stateLock);
    for (auto& [seq, waiting] : m_waiting) {
      waiting->done = true;
      waiting->finished.notify_all();
    }
  }
  m_delivered.notify_all();
  m_delivery.join();
  {
    std::lock_guard lock(m_searchLock);
  }
  m_searchWanted.notify_all();
  m_search.join();
}

HRESULT CEECPProtocolClient::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (riid == IUnknown::kIid || riid == ILxDevControl2Itf::kIid) {
    *ppv = static_cast<ILxDevControl2Itf*>(this);
  } else if (riid == ILxRtrControl4Itf::kIid) {
    *ppv = static_cast<ILxRtrControl4Itf*>(this);
  } else if (riid == ILxDevNotifySource2Itf::kIid) {
    *ppv = static_cast<ILxDevNotifySource2Itf*>(this);
  } else if (riid == ILxRtrPortNotifySource4Itf::kIid) {
    // A notification manager used as sink hands out its own source.
    HRESULT hr = S_OK;
    const auto ask = [&](auto* sink) { hr = sink->QueryInterface(riid, ppv); };
    if (CallSink(m_rtrSink, ask) || CallSink(m_devSink, ask)) return hr;
    *ppv = static_cast<ILxRtrPortNotifySource4Itf*>(this);
  } else {
    return E_NOINTERFACE;
  }
  return S_OK;
}

void CEECPProtocolClient::SetSinks(IUnknown* object) {
  if (object == nullptr) return;
  void* dev = nullptr;
  void* rtr = nullptr;
  if (FAILED(object->QueryInterface(ILxDevNotifySink2Itf::kIid, &dev))) dev = nullptr;
  if (FAILED(object->QueryInterface(ILxRtrPortNotifySink4Itf::kIid, &rtr))) rtr = nullptr;
  {
    std::unique_lock sinks(m_sinkLock);
    if (dev != nullptr) m_devSink = static_cast<ILxDevNotifySink2Itf*>(dev);
    if (rtr != nullptr) m_rtrSink = static_cast<ILxRtrPortNotifySink4Itf*>(rtr);
    WaitForOtherSinkCalls(sinks);  // a sink replaced is not called after this returns
  }
  // The references the queries took go back at once: the object's owner keeps it.
  if (dev != nullptr) static_cast<ILxDevNotifySink2Itf*>(dev)->Release();
  if (rtr != nullptr) static_cast<ILxRtrPortNotifySink4Itf*>(rtr)->Release();
}

template <class Find, class Call>
bool CEECPProtocolClient::CallSinkFound(Find find, Call call) {
  decltype(find()) sink = nullptr;
  {
    std::lock_guard sinks(m_sinkLock);
    sink = find();
    if (sink == nullptr) return false;
    BeginSinkCall();
  }
  try {
    call(sink);
  } catch (...) {
    Log("%s", lx::CaughtExceptionLine("a notification sink").c_str());
  }
  EndSinkCall();
  return true;
}

template <class Sink, class Call>
bool CEECPProtocolClient::CallSink(Sink* const& slot, Call call) {
  return CallSinkFound([&slot] { return slot; }, call);
}

// Under the sink lock.
void CEECPProtocolClient::BeginSinkCall() {
  ++m_sinkCalls;
  tCallingSinksOf.push_back(this);
}

void CEECPProtocolClient::EndSinkCall() {
  {
    std::lock_guard sinks(m_sinkLock);
    --m_sinkCalls;
    tCallingSinksOf.erase(std::find(tCallingSinksOf.begin(), tCallingSinksOf.end(), this));
  }
  m_sinkCallEnded.notify_all();
}

// A sink that cancels itself (or another) from within its own call does not wait for that call.
void CEECPProtocolClient::WaitForOtherSinkCalls(std::unique_lock<std::mutex>& sinks) {
  const auto own = std::count(tCallingSinksOf.begin(), tCallingSinksOf.end(), this);
  m_sinkCallEnded.wait(sinks, [&] { return m_sinkCalls == own; });
}

void CEECPProtocolClient::Log(const char* format, ...) {
  CEECPLogCallback* log = m_log;
  if (log == nullptr) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  log->LogLine(line);
}

bool CEECPProtocolClient::IsErrorReply(const CEECPBuffer& reply) {
  return reply.Code() == kErrorReply && reply.AnsweredSequence().has_value();
}

LxStatus CEECPProtocolClient::ErrorReplyStatus(const CEECPBuffer& reply) { return EECPStatusToLxStatus(reply.Word(5)); }

bool CEECPProtocolClient::BuildRequest(CEECPBuffer& frame, std::uint32_t code, const std::vector<std::uint8_t>& fields) {
  const std::size_t length = kHeaderSize + fields.size();
  if (length > kMaxFrameLength) {
    Log("Did not send request 0x%08X: its %zu bytes are more than the %u a frame may have.", code, length,
        kMaxFrameLength);
    return false;
  }
  frame.StartRequest(code, NextSequence());
  frame.Append(fields);
  frame.SealLength();
  return true;
}

void CEECPProtocolClient::LogMalformedReply(std::uint32_t code) {
  Log("Got malformed reply 0x%08X.", code);
}

// ---- connection ----------------------------------------------------------------------------------

std::shared_ptr<CEECPTransport> CEECPProtocolClient::CurrentConnection() {
  std::lock_guard state(m_stateLock);
  return m_connection;
}

bool CEECPProtocolClient::ConnectToController(std::uint32_t address) {
  std::error_code ec;
  std::shared_ptr<CEECPTransport> connection = CEECPTransport::Connect(address, m_port, ec);
  if (!connection) {
    Log("%s:  Socket error reaching %s - error code is %ld.", "CEECPProtocolClient::ConnectToController (1)",
        lx::net::FormatIpv4(address).c_str(), static_cast<long>(ec.value()));
    CloseWithoutNotice();
    return false;
  }
  std::shared_ptr<CEECPTransport> previous;
  {
    std::lock_guard state(m_stateLock);
    previous = m_connection;
    m_connection = connection;
    m_address = address;
    m_counter = 0;
    m_connected = true;
    ++m_connectionSerial;
  }
  if (previous) EndConnection(previous, false);
  Read(connection);
  if (m_socketClient != nullptr) Deliver(Delivery::kConnectionMade);
  return true;
}

void CEECPProtocolClient::EndConnection(const std::shared_ptr<CEECPTransport>& connection, bool notice) {
  if (!connection) return;
  {
    std::lock_guard state(m_stateLock);
    if (m_connection != connection) return;
    m_connection.reset();
    m_connected = false;
    // The requests waiting on it end now; a sequence number used again on the next connection
    // must not find them.
    for (auto& [seq, waiting] : m_waiting) {
      waiting->done = true;
      waiting->finished.notify_all();
    }
    m_waiting.clear();
  }
  connection->Shutdown();
  if (notice && m_socketClient != nullptr) Deliver(Delivery::kConnectionLost);
}

void CEECPProtocolClient::Connect() { ConnectionProcedure(); }

std::uint32_t CEECPProtocolClient::ConnectedAddress() {
  std::lock_guard state(m_stateLock);
  return m_connected ? m_address : kNoAddress;
}

bool CEECPProtocolClient::TryHost(const std::string& host) {
  if (host.empty() || !m_directory.resolve || !m_directory.ping) return false;
  std::optional<std::uint32_t> address = m_directory.resolve(host);
  if (!address || !m_directory.ping(*address, kPingTimeoutMs)) return false;
  if (m_connected) return true;  // another search got there first
  if (!ConnectToController(*address)) return false;
  std::lock_guard state(m_stateLock);
  m_hostText = host;
  return true;
}

bool CEECPProtocolClient::TryController(const char* ipSetting, const char* altIpSetting,
                                        const char* nameSetting) {
  if (!m_directory.readSetting) return false;
  if (!m_hostNamesOnly) {
    std::string ip = m_directory.readSetting(ipSetting);
    if (ip.empty()) ip = m_directory.readSetting(altIpSetting);
    if (!ip.empty()) return TryHost(ip);
  }
  return TryHost(m_directory.readSetting(nameSetting));
}

void CEECPProtocolClient::ConnectionProcedure() {
  SearchForController();
  // The controller's registration for database changes belongs to the connection: a new one
  // (another controller, or the same one after a restart) needs it again.
  if (m_connected) RegisterForDBChanges();
}

void CEECPProtocolClient::SearchForController() {
  std::lock_guard search(m_connectLock);
  CloseWithoutNotice();
  if (m_fixedAddress) {
    ConnectToController(m_fixedAddressValue);
    return;
  }
  {
    std::lock_guard state(m_stateLock);
    m_address = kNoAddress;
  }
  for (int pass = 0; pass < kPasses && !m_connected && !m_stop; ++pass) {
    std::uint32_t n = ++m_passes;
    if (n % 2 == 1 && TryController("Controller1IP", "PrimaryHostIP", "PrimaryHostName")) break;
    TryController("Controller2IP", "SecondaryHostIP", "SecondaryHostName");
  }
}

void CEECPProtocolClient::RequestSearch() {
  {
    std::lock_guard lock(m_searchLock);
    m_searchRequested = true;
  }
  m_searchWanted.notify_all();
}

// Searches when asked, and while there is no connection again every 50 s.
void CEECPProtocolClient::SearchLoop() {
  std::unique_lock lock(m_searchLock);
  while (!m_stop) {
    m_searchWanted.wait_for(lock, kSearchPeriod, [this] { return m_stop || m_searchRequested; });
    if (m_stop) break;
    m_searchRequested = false;
    if (m_connected) continue;
    const std::int64_t pause = m_searchPauseMs;
    if (pause > 0 && m_searchWanted.wait_for(lock, std::chrono::milliseconds(pause), [this] { return m_stop.load(); })) break;
    lock.unlock();
    ConnectionProcedure();
    lock.lock();
  }
}

void CEECPProtocolClient::CloseWithoutNotice() { EndConnection(CurrentConnection(), false); }

void CEECPProtocolClient::CloseWithNotice() { EndConnection(CurrentConnection(), true); }

void CEECPProtocolClient::CheckIdle() {
  if (++m_idle < kIdleChecks) return;
  m_idle = 0;
  std::string host;
  std::uint32_t connectedAddress = kNoAddress;
  {
    std::lock_guard state(m_stateLock);
    host = m_hostText;
    connectedAddress = m_address;
  }
  std::optional<std::uint32_t> address =
      m_directory.resolve ? m_directory.resolve(host) : std::optional<std::uint32_t>(connectedAddress);
  if (!address || !m_directory.ping || !m_directory.ping(*address, kPingTimeoutMs)) CloseWithNotice();
}

// ---- send and wait -------------------------------------------------------------------------------

bool CEECPProtocolClient::Send(CEECPBuffer& frame) {
  const std::shared_ptr<CEECPTransport> connection = CurrentConnection();
  if (!connection) return false;
  if (connection->SendMessage(frame)) return true;
  Log("Send:  Socket error %ld.", static_cast<long>(connection->LastError().value()));
  EndConnection(connection, true);
  RequestSearch();
  return false;
}

bool CEECPProtocolClient::SendAndWait(CEECPBuffer& request, CEECPBuffer& reply,
                                      std::uint32_t expectedCode) {
  // Unless an error reply answers, `reply` ends empty.
  reply.SetLength(0);
  const std::uint32_t seq = request.Sequence();
  PendingReply waiting;
  waiting.reply = &reply;
  waiting.expectedCode = expectedCode;
  {
    std::lock_guard state(m_stateLock);
    // A disconnected client (searching for a controller, perhaps) fails at once.
    if (!m_connected || m_stop) return false;
    m_waiting[seq] = &waiting;
  }
  bool answered = false;
  const bool sent = Send(request);
  {
    std::unique_lock state(m_stateLock);
    if (sent) waiting.finished.wait_for(state, kReplyWait, [&] { return waiting.done; });
    answered = waiting.answered;
    if (const auto it = m_waiting.find(seq); it != m_waiting.end() && it->second == &waiting) m_waiting.erase(it);
  }
  if (!answered) {
    if (m_connected) Log("No reply to request 0x%08X.", request.Code());
    reply.SetLength(0);
    return false;
  }
  m_idle = 0;
  if (reply.Code() == expectedCode) {
    EndSearchPause();
    return true;
  }
  HandleErrorReply(reply);
  return false;
}

void CEECPProtocolClient::HandleErrorReply(const CEECPBuffer& reply) {
  LxStatus status = Translate(reply.Word(5));
  Log("Got error message %ld.", static_cast<long>(status));
  if (status != sLxNotActive) {
    EndSearchPause();  // refused, but served as the active controller
    return;
  }
  // This controller is not the active one: the search looks for the other, after a pause.
  LengthenSearchPause();
  CloseWithoutNotice();
  RequestSearch();
}

void CEECPProtocolClient::LengthenSearchPause() {
  std::int64_t pause = m_searchPauseMs;
  std::int64_t longer = 0;
  do {
    longer = pause == 0 ? kFirstSearchPauseMs : std::min(pause * 2, kLongestSearchPauseMs);
  } while (!m_searchPauseMs.compare_exchange_weak(pause, longer));
  Log("The controller is not active; searching again in %lld ms.", static_cast<long long>(longer));
}

// ---- reading and delivery ------------------------------------------------------------------------

// The connection's frames are read on the network loop: replies go to the requests waiting for
// them, the rest to the delivery queue; neither waits for more than a short lock.
void CEECPProtocolClient::Read(const std::shared_ptr<CEECPTransport>& connection) {
  const std::weak_ptr<CEECPTransport> weak = connection;
  connection->Start({[this](CEECPBuffer&& frame) {
                       m_idle = 0;
                       OnFrame(std::move(frame));
                     },
                     [this](const CEECPBuffer& frame) { SendErrorReply(frame.Sequence(), kStatusUnreadable); },
                     [this, weak](const std::error_code& why) {
                       const long code = lx::net::IsEndOfStream(why) ? 0L : static_cast<long>(why.value());
                       Log("Receive:  Socket error %ld.", code);
                       if (const std::shared_ptr<CEECPTransport> ended = weak.lock()) EndConnection(ended, true);
                     }});
}

void CEECPProtocolClient::OnFrame(CEECPBuffer&& frame) {
  const std::uint32_t code = frame.Code();
  if ((code & kReplyBit) != 0 && AnswerWaiter(frame)) return;
  Deliver(Delivery::kMessage, std::move(frame));
}

// A reply goes to the request whose sequence number it answers, when that request waits for
// a reply of its code or for an error reply; a late reply to a request given up is dropped.
bool CEECPProtocolClient::AnswerWaiter(CEECPBuffer& frame) {
  const std::optional<std::uint32_t> seq = frame.AnsweredSequence();
  if (!seq) return false;
  std::lock_guard state(m_stateLock);
  const auto it = m_waiting.find(*seq);
  if (it == m_waiting.end()) {
    if (frame.Code() == kErrorReply) return false;
    Log("Dropped reply 0x%08X to an earlier request.", frame.Code());
    return true;
  }
  PendingReply& waiting = *it->second;
  if (frame.Code() != waiting.expectedCode && frame.Code() != kErrorReply) return false;
  *waiting.reply = std::move(frame);
  waiting.answered = true;
  waiting.done = true;
  m_waiting.erase(it);
  waiting.finished.notify_all();
  return true;
}

void CEECPProtocolClient::Deliver(Delivery::Kind kind, CEECPBuffer&& frame) {
  {
    std::lock_guard lock(m_deliveryLock);
    if (m_stop) return;
    if (kind == Delivery::kMessage && m_deliveries.size() >= kMaxDeliveries) {
      const std::uint64_t lost = ++m_lostDeliveries;
      Log("Dropped message 0x%08X: the delivery queue is full (%llu dropped so far).", frame.Code(),
          static_cast<unsigned long long>(lost));
      return;
    }
    m_deliveries.push_back(Delivery{kind, std::move(frame)});
  }
  m_delivered.notify_one();
}

void CEECPProtocolClient::DeliveryLoop() {
  std::unique_lock lock(m_deliveryLock);
  for (;;) {
    m_delivered.wait(lock, [this] { return m_stop || !m_deliveries.empty(); });
    if (m_stop) return;
    Delivery next = std::move(m_deliveries.front());
    m_deliveries.pop_front();
    lock.unlock();
    try {
      if (next.kind == Delivery::kMessage) Dispatch(next.frame);
      else if (next.kind == Delivery::kConnectionMade)
        CallSocketClient(&CEECPSocketClient::ConnectionMade, "CEECPProtocolClient::ConnectToController (3):  exception in ConnectionMade.");
      else CallSocketClient(&CEECPSocketClient::ConnectionLost, "Caught exception in ConnectionLost.");
    } catch (...) {
      Log("%s", lx::CaughtExceptionLine("delivering a message").c_str());
    }
    lock.lock();
  }
}

void CEECPProtocolClient::CallSocketClient(void (CEECPSocketClient::*event)(), const char* what) {
  CEECPSocketClient* client = m_socketClient;
  if (client == nullptr) return;
  try {
    (client->*event)();
  } catch (...) {
    Log("%s (%s)", what, lx::CaughtExceptionText().c_str());
  }
}

void CEECPProtocolClient::SendPlainReply(const CEECPBuffer& frame, std::uint32_t code) {
  CEECPBuffer reply;
  reply.StartReply(frame, code, NextSequence());
  Send(reply);
}

void CEECPProtocolClient::SendErrorReply(std::uint32_t answeredSeq, std::uint32_t status) {
  CEECPBuffer reply;
  reply.StartReply(answeredSeq, kErrorReply, NextSequence());
  reply.AppendStatus(status);
  Send(reply);
}

void CEECPProtocolClient::Dispatch(const CEECPBuffer& frame) {
  static constexpr const char* kResponses[] = {
      "DevTake", "RtrTake", "SetDevLPR", "SetRtrLPR", "DevRegister", "RtrRegister",
      "DevXPTStatus", "RtrXPTStatus", "DevLPRStatus", "RtrLPRStatus", "Salvo"};
  const std::uint32_t code = frame.Code();
  try {
    switch (code) {
      case kDevStatusChange:
        Log("Got DevStatusChange message.");
        OnDevStatusChange(frame);
        return;
      case kRtrStatusChange:
      case kRtrStatusChangeEx:
        Log("Got RtrStatusChange message.");
        OnRtrStatusChange(frame);
        return;
      case kTielineStatusChange:
        Log("Got ncsTielineStatusChange message.");
        OnTielineChange(frame);
        return;
      case kNotifyMnemonicChange:
        Log("Got NotifyMnemonicChange message.");
        OnChangeMessage(frame, &CEECPSocketClient::MnemonicsChanged);
        return;
      case kNotifyDatabaseChange:
        Log("Got NotifyDatabaseChange message.");
        OnChangeMessage(frame, &CEECPSocketClient::DatabaseChanged);
        return;
      case kManualNotifyDataChange:
        Log("Got ManualNotifyDataChange message.");
        OnChangeMessage(frame, &CEECPSocketClient::DatabaseChanged);
        return;
      case kErrorReply:
        Log("Got Error Message.");
        HandleErrorReply(frame);
        return;
      case kAckReply:
      case kMultiStatusReply:
        Log("Got command succeeded/multi-status response.");
        return;
      case ReplyCode(kDevFreeSource):
        Log("Got DevFreeSource response.");
        return;
      default:
        if (code >= ReplyCode(kDevTake) && code <= ReplyCode(kSalvo)) {
          Log("Got %s response.", kResponses[code - ReplyCode(kDevTake)]);
          return;
        }
        Log("Got unknown message 0x%08X.", code);
        SendErrorReply(frame.Sequence(), kStatusUnknownCode);
    }
  } catch (const DecodeError&) {
    SendErrorReply(frame.Sequence(), kStatusBadRequest);
  }
}

void CEECPProtocolClient::OnDevStatusChange(const CEECPBuffer& frame) {
  auto msg = Decode<DevStatusChangeMessage>(frame);
  std::vector<LxDevNotifyData> records;
  {
    for (const DevNotifyRecord& r : msg.items) {
      LxDevNotifyData d{};
      d.oNotifyRequest.lDevID = static_cast<std::int32_t>(r.device);
      if (r.type == 0) {
        d.oNotifyRequest.eCriteria = dncLxXPT;
        d.lDstDevID = static_cast<std::int32_t>(r.device);
        d.lDstVLID = static_cast<std::int32_t>(r.vl);
        d.lSrcDevID = static_cast<std::int32_t>(r.srcDev);
        d.lSrcVLID = static_cast<std::int32_t>(r.srcVL);
        d.oLPR.eState = lprLxRelease;
      } else if (r.type == 1 || r.type == 2 || r.type == 3 || r.type == 7 || r.type == 8) {
        d.oNotifyRequest.eCriteria = dncLxDstLPR;
        d.lDstDevID = static_cast<std::int32_t>(r.device);
        d.lDstVLID = static_cast<std::int32_t>(r.vl);
        d.oLPR.eState = LprStateFromCode(r.type);
      } else if (r.type == 4 || r.type == 5 || r.type == 6 || r.type == 9 || r.type == 10) {
        d.oNotifyRequest.eCriteria = dncLxSrcLPR;
        d.lSrcDevID = static_cast<std::int32_t>(r.device);
        d.lSrcVLID = static_cast<std::int32_t>(r.vl);
        d.oLPR.eState = LprStateFromCode(r.type);
      } else {
        continue;  // unknown record type: skipped whole
      }
      d.oLPR.lUserID = static_cast<std::int32_t>(r.userId);
      d.eDstStatus = Translate(r.status);
      records.push_back(d);
    }
  }
  if (!records.empty()) {
    CallSink(m_devSink, [&](ILxDevNotifySink2Itf* sink) {
      LxStatus status = sLxSuccess;
      sink->DevNotifyEvent(records, &status);
    });
  }
  SendPlainReply(frame, ReplyCode(kDevStatusChange));
}

void CEECPProtocolClient::OnRtrStatusChange(const CEECPBuffer& frame) {
  Reader reader(frame.Fields());
  auto msg = RtrStatusChangeMessage::Decode(reader, frame.Code());
  std::vector<LxRtrNotifyData3> records;
  {
    for (const RtrNotifyRecord& r : msg.records) {
      LxRtrNotifyData3 d{};
      d.lPhysLvlID = static_cast<std::int32_t>(r.physLevel);
      const auto port = static_cast<std::int32_t>(r.port);
      const auto other = static_cast<std::int32_t>(r.otherPort);
      if (r.type == 0) {
        d.eCriteria = rncLxOutputXPT;
        d.lOutput = port;
        d.lInput = other;
        d.oLPR.eState = lprLxRelease;
      } else if (r.type == 11 || r.type == 12) {
        d.eCriteria = rncLxInputXPT;
        d.lInput = port;
        d.lOutput = other;
        d.eProperty = r.type == 11 ? rnpLxOutputAdded : rnpLxOutputDropped;
        d.oLPR.eState = lprLxRelease;
      } else if (r.type == 1 || r.type == 2 || r.type == 3 || r.type == 7 || r.type == 8) {
        d.eCriteria = rncLxOutputLPR;
        d.lOutput = port;
        d.oLPR.eState = LprStateFromCode(r.type);
      } else if (r.type == 4 || r.type == 5 || r.type == 6 || r.type == 9 || r.type == 10) {
        d.eCriteria = rncLxInputLPR;
        d.lInput = port;
        d.oLPR.eState = LprStateFromCode(r.type);
      } else {
        continue;
      }
      d.lActualRouterInput = static_cast<std::int32_t>(r.actualInput);
      d.oLPR.lUserID = static_cast<std::int32_t>(r.userId);
      d.ePortStatus = Translate(r.status);
      records.push_back(d);
    }
  }
  if (!records.empty()) {
    CallSink(m_rtrSink, [&](ILxRtrPortNotifySink4Itf* sink) {
      LxStatus status = sLxSuccess;
      sink->RtrPortNotifyEvent(records, &status);
    });
  }
  SendPlainReply(frame, msg.Extended() ? kAckReply : ReplyCode(kRtrStatusChange));
}

void CEECPProtocolClient::OnTielineChange(const CEECPBuffer& frame) {
  SendPlainReply(frame, ReplyCode(kDevStatusChange));
  auto msg = Decode<TielineStatusChangeMessage>(frame);
  std::vector<LxTielineStatus> list;
  for (const TielineChange& c : msg.items) {
    LxTielineStatus s;
    s.lTielineID = static_cast<std::int32_t>(c.id);
    s.name = c.name;
    for (std::size_t i = 0; i < 13; ++i) s.words[i] = static_cast<std::int32_t>(c.words[i]);
    list.push_back(s);
  }
  std::set<CLxTielineChangeSubscriberItf*> subscribers;
  {
    std::lock_guard sinks(m_sinkLock);
    subscribers = m_subscribers;
  }
  for (CLxTielineChangeSubscriberItf* sub : subscribers) {
    // One that left since the copy is not called.
    const auto stillThere = [&]() -> CLxTielineChangeSubscriberItf* { return m_subscribers.count(sub) ? sub : nullptr; };
    CallSinkFound(stillThere, [&](CLxTielineChangeSubscriberItf* s) { s->TielineStatusChange(list); });
  }
}

void CEECPProtocolClient::OnChangeMessage(const CEECPBuffer& frame,
                                          void (CEECPSocketClient::*event)()) {
  CEECPSocketClient* client = m_socketClient;
  if (client == nullptr) return;
  static constexpr std::uint32_t kSenders[] = {10, 12, 14, 16, 19, 20, 21};
  bool sound = frame.Length() == kHeaderSize;
  bool knownSender = false;
  for (std::uint32_t s : kSenders) knownSender |= frame.ProtocolId() == s;
  if (!sound || !knownSender) {
    SendErrorReply(frame.Sequence(), kStatusBadRequest);
    return;
  }
  SendPlainReply(frame, kAckReply);
  (client->*event)();
}
