#include "Utilities/EECP/EECPProtocolClient.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "Utilities/EECP/EECPMessages.h"
#include "Utilities/EECP/EECPStatus.h"

using namespace lx::eecp;

namespace {

constexpr int kPingTimeoutMs = 2500;
constexpr int kPasses = 6;
constexpr int kSends = 4;
constexpr int kReplyTries = 150;
constexpr std::uint32_t kTicksPerRetry = 1000;
constexpr std::uint32_t kIdleChecks = 1001;

LxStatus Translate(std::uint32_t code) { return EECPStatusToLxStatus(code); }

}  // namespace

// ---- construction --------------------------------------------------------------------------------

CEECPProtocolClient::CEECPProtocolClient(std::uint32_t address, std::uint16_t port)
    : m_port(port), m_fixedAddress(true), m_fixedAddressValue(address) {
  m_address = address;
  ConnectionProcedure();
  StartTimer();
  RegisterForDBChanges();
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
  if (connectNow) ConnectionProcedure();
  else StartConnectionThread();
  StartTimer();
  RegisterForDBChanges();
}

CEECPProtocolClient::~CEECPProtocolClient() {
  m_stop = true;
  if (m_timer.joinable()) m_timer.join();
  {
    std::lock_guard lock(m_threadsLock);
    for (ConnectThread& t : m_connectThreads) t.thread.join();
  }
  CloseWithoutNotice();
  // No thread delivers any more: the sinks' references taken at registration go.
  ILxDevNotifySink2Itf* devSink = nullptr;
  ILxRtrPortNotifySink4Itf* rtrSink = nullptr;
  {
    std::lock_guard sinks(m_sinkLock);
    devSink = std::exchange(m_devSink, nullptr);
    rtrSink = std::exchange(m_rtrSink, nullptr);
  }
  if (devSink != nullptr) devSink->Release();
  if (rtrSink != nullptr) rtrSink->Release();
}

void CEECPProtocolClient::StartTimer() {
  m_timer = std::thread([this] {
    while (!m_stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!m_stop) TimerTick();
    }
  });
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
    // A notification manager used as sink hands out its own source (asked without the sink
    // lock, which a delivery to that manager never holds either).
    if (const ComPtr<ILxRtrPortNotifySink4Itf> rtrSink = HeldSink(m_rtrSink)) return rtrSink->QueryInterface(riid, ppv);
    if (const ComPtr<ILxDevNotifySink2Itf> devSink = HeldSink(m_devSink)) return devSink->QueryInterface(riid, ppv);
    *ppv = static_cast<ILxRtrPortNotifySource4Itf*>(this);
  } else {
    return E_NOINTERFACE;
  }
  return S_OK;
}

void CEECPProtocolClient::SetSinks(IUnknown* object) {
  if (object == nullptr) return;
  std::lock_guard sinks(m_sinkLock);
  void* p = nullptr;
  if (SUCCEEDED(object->QueryInterface(ILxDevNotifySink2Itf::kIid, &p))) {
    if (m_devSink != nullptr) m_devSink->Release();
    m_devSink = static_cast<ILxDevNotifySink2Itf*>(p);
  }
  p = nullptr;
  if (SUCCEEDED(object->QueryInterface(ILxRtrPortNotifySink4Itf::kIid, &p))) {
    if (m_rtrSink != nullptr) m_rtrSink->Release();
    m_rtrSink = static_cast<ILxRtrPortNotifySink4Itf*>(p);
  }
}

void CEECPProtocolClient::Log(const char* format, ...) {
  if (m_log == nullptr) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  m_log->LogLine(line);
}

void CEECPProtocolClient::LogMalformedReply(std::uint32_t code) {
  Log("Got malformed reply 0x%08X.", code);
}

// ---- connection ----------------------------------------------------------------------------------

bool CEECPProtocolClient::ConnectToController(std::uint32_t address) {
  std::lock_guard io(m_ioLock);
  std::error_code ec = m_transport.Connect(address, m_port);
  if (ec) {
    Log("%s:  Socket error reaching %s - error code is %ld.", "CEECPProtocolClient::ConnectToController (1)",
        asio::ip::address_v4(address).to_string().c_str(), static_cast<long>(ec.value()));
    CloseWithoutNotice();
    return false;
  }
  m_address = address;
  m_counter = 0;
  m_connected = true;
  if (m_socketClient) {
    try {
      m_socketClient->ConnectionMade();
    } catch (...) {
      Log("CEECPProtocolClient::ConnectToController (3):  exception in ConnectionMade.");
    }
  }
  return true;
}

void CEECPProtocolClient::Connect() { ConnectionProcedure(); }

std::uint32_t CEECPProtocolClient::ConnectedAddress() {
  std::lock_guard io(m_ioLock);
  return m_connected ? m_address : kNoAddress;
}

// Name lookups and pings run without the I/O lock: an operation called meanwhile fails at once
// instead of waiting for the search.
bool CEECPProtocolClient::TryHost(const std::string& host) {
  if (host.empty() || !m_directory.resolve || !m_directory.ping) return false;
  std::optional<std::uint32_t> address = m_directory.resolve(host);
  if (!address || !m_directory.ping(*address, kPingTimeoutMs)) return false;
  std::lock_guard io(m_ioLock);
  if (m_connected) return true;  // another search got there first
  if (!ConnectToController(*address)) return false;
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
  CloseWithoutNotice();
  if (m_fixedAddress) {
    ConnectToController(m_fixedAddressValue);
    return;
  }
  {
    std::lock_guard io(m_ioLock);
    m_address = kNoAddress;
  }
  for (int pass = 0; pass < kPasses && !m_connected && !m_stop; ++pass) {
    std::uint32_t n = ++m_passes;
    if (n % 2 == 1 && TryController("Controller1IP", "PrimaryHostIP", "PrimaryHostName")) break;
    TryController("Controller2IP", "SecondaryHostIP", "SecondaryHostName");
  }
}

void CEECPProtocolClient::StartConnectionThread() {
  std::lock_guard lock(m_threadsLock);
  // A disconnected client starts one thread about every 50 s: join the finished ones, so that
  // their stacks do not pile up.
  m_connectThreads.remove_if([](ConnectThread& t) {
    if (!t.done) return false;
    t.thread.join();
    return true;
  });
  ConnectThread& t = m_connectThreads.emplace_back();
  t.thread = std::thread([this, &t] {
    {
      std::unique_lock guard(m_connectLock, std::try_to_lock);
      // An operation may have reconnected since the thread was asked for.
      if (guard.owns_lock() && !m_stop && !m_connected) ConnectionProcedure();
    }
    t.done = true;
  });
}

void CEECPProtocolClient::CloseWithoutNotice() {
  std::lock_guard io(m_ioLock);
  m_transport.Close();
  m_connected = false;
}

void CEECPProtocolClient::CloseWithNotice() {
  CloseWithoutNotice();
  if (m_socketClient) {
    try {
      m_socketClient->ConnectionLost();
    } catch (...) {
      Log("Caught exception in ConnectionLost.");
    }
  }
}

void CEECPProtocolClient::CheckIdle() {
  if (++m_idle < kIdleChecks) return;
  m_idle = 0;
  std::string host;
  std::uint32_t connectedAddress = kNoAddress;
  {
    std::lock_guard io(m_ioLock);
    host = m_hostText;
    connectedAddress = m_address;
  }
  std::optional<std::uint32_t> address =
      m_directory.resolve ? m_directory.resolve(host) : std::optional<std::uint32_t>(connectedAddress);
  if (!address || !m_directory.ping || !m_directory.ping(*address, kPingTimeoutMs)) CloseWithNotice();
}

// ---- send and wait -------------------------------------------------------------------------------

bool CEECPProtocolClient::SendAndWait(CEECPBuffer& request, CEECPBuffer& reply,
                                      std::uint32_t expectedCode) {
  // Unless an error reply answers, `reply` ends empty: a frame left in it from the wait
  // answers nothing.
  reply.SetLength(0);
  // A disconnected client (searching for a controller, perhaps) fails at once.
  if (!m_connected) return false;
  std::lock_guard io(m_ioLock);
  if (!m_connected) return false;
  const std::uint32_t seq = request.Sequence();
  for (int send = 0; send < kSends; ++send) {
    if (!m_transport.SendMessage(request)) {
      CloseWithoutNotice();
      ConnectionProcedure();
      continue;
    }
    for (;;) {
      CEECPTransport::Result result = CEECPTransport::kNothing;
      for (int tryNo = 0; tryNo <= kReplyTries && result == CEECPTransport::kNothing; ++tryNo)
        if (m_transport.WaitForData(2)) result = m_transport.ReceiveMessage(reply);
      if (result == CEECPTransport::kClosed || result == CEECPTransport::kSocketError) {
        CloseWithNotice();
        break;
      }
      if (result != CEECPTransport::kFrame) break;  // nothing or malformed: send again
      m_idle = 0;
      const std::uint32_t code = reply.Code();
      if (code & kReplyBit) {
        // A reply answers one request: a late one to an earlier request is dropped.
        if (reply.AnsweredSequence() != seq) {
          Log("Dropped reply 0x%08X to an earlier request.", code);
          continue;
        }
        if (code == expectedCode) return true;
        if (code == kErrorReply) {
          HandleErrorReply(reply);
          return false;
        }
      }
      m_queued.push_back(reply);
    }
  }
  reply.SetLength(0);
  return false;
}

void CEECPProtocolClient::HandleErrorReply(const CEECPBuffer& reply) {
  LxStatus status = Translate(reply.Word(5));
  Log("Got error message %ld.", static_cast<long>(status));
  if (status == sLxNotActive) ConnectionProcedure();
}

// ---- timer and dispatch --------------------------------------------------------------------------

void CEECPProtocolClient::TimerTick() {
  std::unique_lock io(m_ioLock, std::try_to_lock);
  if (!io.owns_lock()) return;  // a request is waiting for its reply
  try {
    if (!m_connected) {
      if (++m_counter >= kTicksPerRetry) {
        m_counter = 0;
        StartConnectionThread();
      }
    } else {
      CEECPBuffer frame;
      CEECPTransport::Result result =
          m_transport.WaitForData(0) ? m_transport.ReceiveMessage(frame) : CEECPTransport::kNothing;
      if (result == CEECPTransport::kClosed || result == CEECPTransport::kSocketError) {
        Log("Receive:  Socket error %ld.", static_cast<long>(m_transport.LastError().value()));
        CloseWithNotice();
      } else if (result == CEECPTransport::kFrame) {
        m_idle = 0;
        m_queued.push_back(std::move(frame));
      } else if (result == CEECPTransport::kMalformed) {
        SendErrorReply(frame.Sequence(), kStatusUnreadable);
      }
    }
    std::vector<CEECPBuffer> queued = std::move(m_queued);
    m_queued.clear();
    for (const CEECPBuffer& f : queued) Dispatch(f);
  } catch (...) {
    Log("Caught exception in the timer.");
  }
}

void CEECPProtocolClient::SendPlainReply(const CEECPBuffer& frame, std::uint32_t code) {
  CEECPBuffer reply;
  reply.StartReply(frame, code, NextSequence());
  m_transport.SendMessage(reply);
}

void CEECPProtocolClient::SendErrorReply(std::uint32_t answeredSeq, std::uint32_t status) {
  CEECPBuffer reply;
  reply.StartReply(answeredSeq, kErrorReply, NextSequence());
  reply.AppendStatus(status);
  m_transport.SendMessage(reply);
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
  if (const ComPtr<ILxDevNotifySink2Itf> sink = HeldSink(m_devSink)) {
    std::vector<LxDevNotifyData> records;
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
    LxStatus status = sLxSuccess;
    if (!records.empty()) sink->DevNotifyEvent(records, &status);
  }
  SendPlainReply(frame, ReplyCode(kDevStatusChange));
}

void CEECPProtocolClient::OnRtrStatusChange(const CEECPBuffer& frame) {
  Reader reader(frame.Fields());
  auto msg = RtrStatusChangeMessage::Decode(reader, frame.Code());
  if (const ComPtr<ILxRtrPortNotifySink4Itf> sink = HeldSink(m_rtrSink)) {
    std::vector<LxRtrNotifyData3> records;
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
    LxStatus status = sLxSuccess;
    if (!records.empty()) sink->RtrPortNotifyEvent(records, &status);
  }
  SendPlainReply(frame, msg.Extended() ? kAckReply : ReplyCode(kRtrStatusChange));
}

void CEECPProtocolClient::OnTielineChange(const CEECPBuffer& frame) {
  SendPlainReply(frame, ReplyCode(kDevStatusChange));
  // Held while the subscribers are called, so that one that unregisters is not called after.
  std::lock_guard sinks(m_sinkLock);
  if (m_subscribers.empty()) return;
  auto msg = Decode<TielineStatusChangeMessage>(frame);
  std::vector<LxTielineStatus> list;
  for (const TielineChange& c : msg.items) {
    LxTielineStatus s;
    s.lTielineID = static_cast<std::int32_t>(c.id);
    s.name = c.name;
    for (std::size_t i = 0; i < 13; ++i) s.words[i] = static_cast<std::int32_t>(c.words[i]);
    list.push_back(s);
  }
  for (CLxTielineChangeSubscriberItf* sub : m_subscribers) sub->TielineStatusChange(list);
}

void CEECPProtocolClient::OnChangeMessage(const CEECPBuffer& frame,
                                          void (CEECPSocketClient::*event)()) {
  if (m_socketClient == nullptr) return;
  static constexpr std::uint32_t kSenders[] = {10, 12, 14, 16, 19, 20, 21};
  bool sound = frame.Length() == kHeaderSize;
  bool knownSender = false;
  for (std::uint32_t s : kSenders) knownSender |= frame.ProtocolId() == s;
  if (!sound || !knownSender) {
    SendErrorReply(frame.Sequence(), kStatusBadRequest);
    return;
  }
  SendPlainReply(frame, kAckReply);
  (m_socketClient->*event)();
}
