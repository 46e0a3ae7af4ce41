/*
 * Carries panel messages between two UDP sockets and two bounded queues, so that the threads
 * calling SendLxMsg and GetLxMsg touch only queues, while socket work runs on the network loop.
 * Inbound, OnDatagram decodes, counts, queues and then sets the event. Outbound, SendLxMsg stamps
 * and queues a message, WakeSender posts at most one pending request, and SendQueued drains in
 * bursts through SendOne. Socket state needs no lock because only the loop thread uses it; traffic
 * counters have their own lock, and each queue locks itself. Open must come before SendLxMsg,
 * which refuses messages while the session is not running.
 */
#include "Session.h"

#include <arpa/inet.h>

#include <chrono>
#include <optional>

#include "Platform/Sys/TickCount.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

namespace {

constexpr std::chrono::milliseconds kRebindWait{250};
constexpr std::uint32_t kUnboundLogPeriodMs = 60'000;  // the log line repeated while a port is held
constexpr std::uint32_t kBroadcast = 0xFFFFFFFFu;
// Messages sent at one turn of the loop; the loop's other work comes in between.
constexpr int kSendBurst = 64;

// A power of two: the first drop and then ever more rarely, so a flood cannot flood the log.
bool IsLoggedDrop(std::uint64_t drops) { return (drops & (drops - 1)) == 0; }

// Opens `socket` on address:port; false with the reason in `error`.
bool OpenBoundSocket(lx::net::UdpSocket& socket, const std::string& address, std::uint16_t port, bool broadcast,
                     std::uint16_t* bound, std::string* error) {
  const std::optional<std::uint32_t> local = lx::net::ParseIpv4(address);
  lx::net::UdpOptions options;
  options.local = {local.value_or(0), port};
  options.broadcast = broadcast;
  options.largestDatagram = kReceiveBufferBytes;
  // An address that does not parse is reported as invalid_argument without opening the socket, so
  // the 0 put in above for it is never bound.
  const std::error_code failed =
      local ? socket.Open(options) : std::make_error_code(std::errc::invalid_argument);
  if (failed) {
    *error = "Error binding socket to " + address + ":" + std::to_string(port) + ", socket error = " +
             std::to_string(failed.value());
    return false;
  }
  *bound = socket.LocalEndpoint().port;
  return true;
}

}  // namespace

// Moves from `msg` only on success. After a refusal the caller's pointer is still valid, which is
// why it is taken by reference. A limit of 0 refuses every record.
bool CSocketQ::Enqueue(PanelMsgPtr& msg) {
  std::lock_guard guard(m_lock);
  if (m_queue.size() >= m_limit) {
    ++m_drops;
    return false;
  }
  m_queue.push_back(std::move(msg));
  return true;
}

// Null means the queue is empty; SendQueued and Close end their loops on it.
PanelMsgPtr CSocketQ::Dequeue() {
  std::lock_guard guard(m_lock);
  if (m_queue.empty()) return nullptr;
  PanelMsgPtr msg = std::move(m_queue.front());
  m_queue.pop_front();
  return msg;
}

std::size_t CSocketQ::Count() const {
  std::lock_guard guard(m_lock);
  return m_queue.size();
}

// The queue limits are read from m_settings, not from the moved-from parameter. This relies on
// m_settings being declared before the queues in the class, since members are initialized in
// declaration order.
CLxSession::CLxSession(CLogFileManager2* log, SessionSettings settings, lx::net::IoContext& context)
    : m_log(log),
      m_settings(std::move(settings)),
      m_context(context),
      m_receiveSocket(context),
      m_sendSocket(context),
      m_rebindTimer(context),
      m_receiveQueue(m_settings.receiveQueueLimit),
      m_sendQueue(m_settings.sendQueueLimit) {}

CLxSession::~CLxSession() { Close(); }

bool CLxSession::Open(std::string* error) {
  // A second Open on a running session returns here and leaves `error` untouched.
  if (m_running.exchange(true)) return true;
  m_openTick = ::GetTickCount();
  std::string sendError;
  // The lambda refers to locals of this call, and sendError is read right after it, so the work
  // must have finished when RunOnLoop returns.
  m_context.RunOnLoop([&] {
    *m_loopSelf = this;
    // Starts the log period now, so the first repeated line comes a full minute after the failure
    // logged below.
    m_lastUnboundLog = ::GetTickCount();
    // A port may be held by another program for now: it is bound once it is free.
    if (BindReceiveSocket(error)) {
      StartReceiving();
    } else {
      Log(llmLxErrors, *error);
      RebindLater();
    }
    if (!BindSendSocket(&sendError)) Log(llmLxErrors, sendError);
  });
  // The receive port's error wins; the send port's is passed on only if there is no other.
  if (error->empty()) *error = sendError;
  return true;
}

// Does nothing when already open. A failure stores port 0, which makes SocketsBound false.
bool CLxSession::BindReceiveSocket(std::string* error) {
  if (m_receiveOpen) return true;
  std::uint16_t port = 0;
  m_receiveOpen = OpenBoundSocket(m_receiveSocket, m_settings.bindAddress, m_settings.receivePort, false, &port, error);
  m_boundReceivePort = port;
  return m_receiveOpen;
}

bool CLxSession::BindSendSocket(std::string* error) {
  if (m_sendOpen) return true;
  std::uint16_t port = 0;
  m_sendOpen = OpenBoundSocket(m_sendSocket, m_settings.bindAddress, m_settings.sendPort, true, &port, error);
  m_boundSendPort = port;
  return m_sendOpen;
}

void CLxSession::StartReceiving() {
  m_receiveSocket.StartReceiving([this](const lx::net::Datagram& datagram) { OnDatagram(datagram); },
                                 [this](const std::error_code& error) { OnReceiveFailed(error); });
}

void CLxSession::RebindLater() {
  m_rebindTimer.Start(kRebindWait, [this] { Rebind(); });
}

void CLxSession::Rebind() {
  std::string error;
  if (BindReceiveSocket(&error)) {
    StartReceiving();
    return;
  }
  // The unsigned difference stays right when the 32-bit tick count wraps: from 0xFFFFFF00 to
  // 0x00000100 it gives 512 ms.
  if (::GetTickCount() - m_lastUnboundLog >= kUnboundLogPeriodMs) {
    m_lastUnboundLog = ::GetTickCount();
    Log(llmLxErrors, "Still no panel is heard: " + error);
  }
  RebindLater();
}

void CLxSession::Close() {
  m_running = false;
  m_context.RunOnLoop([this] {
    *m_loopSelf = nullptr;
    m_rebindTimer.Cancel();
    m_receiveSocket.Close();
    m_sendSocket.Close();
    m_receiveOpen = m_sendOpen = false;
    // A posted request that finds the session null returns without clearing this flag. Left set,
    // it would make WakeSender return early after a later Open, and nothing would be sent.
    m_sendScheduled = false;
  });
  while (m_receiveQueue.Dequeue()) {
  }
  while (m_sendQueue.Dequeue()) {
  }
}

HRESULT CLxSession::SendLxMsg(PanelMsgPtr& msg) {
  if (!msg || !m_running.load()) return E_FAIL;
  // Checked before queueing, so the caller learns of it from the result instead of the message
  // failing later on the loop.
  if (msg->payload.size() > kMaxSentPayload) {
    std::lock_guard guard(m_countersLock);
    ++m_counters.oversizeSends;
    Log(llmLxErrors, "Message " + std::to_string(msg->code) + " refused: its payload of " +
                         std::to_string(msg->payload.size()) + " bytes does not fit a datagram.");
    return E_INVALIDARG;
  }
  if (msg->ipAddress == 0) {
    msg->ipAddress = kBroadcast;
    msg->broadcast = true;
  } else {
    msg->broadcast = false;
  }
  const std::uint32_t counter = ++m_messageCounter;
  // Only the low 16 bits travel: message 65537 goes out with seq 1. The debug line below shows the
  // full counter, the one in SendOne the short seq.
  msg->seq = static_cast<std::uint16_t>(counter);
  if (!m_sendQueue.Enqueue(msg)) {
    LogDrop("send", m_sendQueue.Drops());
    return E_OUTOFMEMORY;
  }
  // `msg` has been moved into the queue by now, so the log line uses the saved counter.
  if (Verbose()) {
    Log(llmLxDebug, "Message " + std::to_string(counter) + " queued at tick count " + std::to_string(::GetTickCount()));
  }
  WakeSender();
  return S_OK;
}

HRESULT CLxSession::GetLxMsg(PanelMsgPtr* out) {
  if (out == nullptr) return E_POINTER;
  *out = m_receiveQueue.Dequeue();
  // S_FALSE passes the SUCCEEDED test, so a caller must compare with S_OK before using the record.
  if (!*out) return S_FALSE;
  if (Verbose()) {
    Log(llmLxDebug, "Message " + std::to_string((*out)->code) + " from " + DottedAddress((*out)->ipAddress) +
                        " processed at tick count " + std::to_string(::GetTickCount()));
  }
  return S_OK;
}

HRESULT CLxSession::GetReceiveQueueDepth(std::int32_t* out) {
  if (out == nullptr) return E_POINTER;
  *out = static_cast<std::int32_t>(m_receiveQueue.Count());
  return S_OK;
}

HRESULT CLxSession::GetSendQueueDepth(std::int32_t* out) {
  if (out == nullptr) return E_POINTER;
  *out = static_cast<std::int32_t>(m_sendQueue.Count());
  return S_OK;
}

// The drop counts live in the queues and are filled in only here; those fields of m_counters stay
// 0.
SessionCounters CLxSession::Counters() const {
  std::lock_guard guard(m_countersLock);
  SessionCounters counters = m_counters;
  counters.receiveQueueDrops = m_receiveQueue.Drops();
  counters.sendQueueDrops = m_sendQueue.Drops();
  return counters;
}

bool CLxSession::TrafficTo(std::uint32_t address, Traffic* out) const {
  std::lock_guard guard(m_countersLock);
  auto found = m_sentTo.find(address);
  if (found == m_sentTo.end()) return false;
  *out = found->second;
  return true;
}

bool CLxSession::TrafficFrom(std::uint32_t address, Traffic* out) const {
  std::lock_guard guard(m_countersLock);
  auto found = m_receivedFrom.find(address);
  if (found == m_receivedFrom.end()) return false;
  *out = found->second;
  return true;
}

// Received totals include datagrams that did not decode, since OnDatagram counts before it looks
// at the result.
void CLxSession::GetTrafficCounts(std::uint64_t* datagrams, std::uint64_t* bytes, std::uint64_t* elapsedMs) const {
  std::lock_guard guard(m_countersLock);
  *datagrams = m_counters.received.datagrams + m_counters.sent.datagrams;
  *bytes = m_counters.received.bytes + m_counters.sent.bytes;
  *elapsedMs = ::GetTickCount() - m_openTick;
}

void CLxSession::OnDatagram(const lx::net::Datagram& datagram) {
  const std::uint64_t n = datagram.bytes.size();  // a longer datagram's start, as a buffer of that size holds it
  // Peers are keyed in network order, while the socket layer works in host order; SendOne converts
  // back with ntohl.
  const std::uint32_t from = htonl(datagram.from.address);
  auto msg = std::make_unique<LxPanelMsg>();
  const DecodeResult result = DecodeDatagram(datagram.bytes, *msg);
  {
    std::lock_guard guard(m_countersLock);
    ++m_counters.received.datagrams;
    m_counters.received.bytes += n;
    CountPeer(m_receivedFrom, from, n);
    ++m_counters.decoded[static_cast<std::size_t>(result)];
  }
  if (result != DecodeResult::kMessage) return;
  msg->ipAddress = from;
  msg->port = datagram.from.port;
  if (Verbose()) {
    Log(llmLxDebug, "Message " + std::to_string(msg->code) + " from " + DottedAddress(msg->ipAddress) +
                        " received at tick count " + std::to_string(::GetTickCount()));
  }
  if (!m_receiveQueue.Enqueue(msg)) {
    LogDrop("receive", m_receiveQueue.Drops());
    return;
  }
  // Set after the record is queued, so a consumer woken by it finds the record there.
  m_messageEvent.Set();
}

// Receiving ended on the error: the port is opened again, as when it was held.
void CLxSession::OnReceiveFailed(const std::error_code& error) {
  Log(llmLxErrors, "Error calling recvfrom() in UDPRead(), socket error = " + std::to_string(error.value()));
  m_receiveSocket.Close();
  // Without this BindReceiveSocket would take the closed socket for an open one and never bind it
  // again.
  m_receiveOpen = false;
  m_boundReceivePort = 0;
  RebindLater();
}

void CLxSession::WakeSender() {
  if (m_sendScheduled.exchange(true)) return;
  // Captures the shared pointer rather than `this`, so a request still pending when the session is
  // destroyed reads null instead of freed memory.
  m_context.Post([self = m_loopSelf] {
    if (*self != nullptr) (*self)->SendQueued();
  });
}

void CLxSession::SendQueued() {
  // Cleared before draining. If it were cleared afterwards, a message queued just after the last
  // empty Dequeue would see the flag set, post nothing and wait for the next send.
  m_sendScheduled = false;  // a message queued from here on asks again
  for (int sent = 0; sent < kSendBurst; ++sent) {
    PanelMsgPtr msg = m_sendQueue.Dequeue();
    if (!msg) return;
    SendOne(*msg);
  }
  // With 100 messages waiting, one turn sends 64 and the next 36. With exactly 64, the extra turn
  // finds the queue empty and ends.
  WakeSender();  // more may wait
}

// A message that cannot be sent is counted in sendErrors and not queued again.
void CLxSession::SendOne(const LxPanelMsg& msg) {
  std::string error;
  if (!BindSendSocket(&error)) {
    std::lock_guard guard(m_countersLock);
    ++m_counters.sendErrors;
    Log(llmLxErrors, error);
    return;
  }
  std::array<std::uint8_t, kMaxSendDatagram> buffer{};
  const std::size_t length = EncodeDatagram(msg, buffer);
  const std::uint32_t to = msg.broadcast ? kBroadcast : msg.ipAddress;
  const std::error_code failed =
      m_sendSocket.SendTo({buffer.data(), length}, {ntohl(to), DestinationPort(msg)});
  std::lock_guard guard(m_countersLock);
  if (failed) {
    ++m_counters.sendErrors;
    Log(llmLxErrors, "Error error sending to " + DottedAddress(to) + " in UDPWrite(), socket error = " +
                         std::to_string(failed.value()));
    return;
  }
  ++m_counters.sent.datagrams;
  m_counters.sent.bytes += length;
  CountPeer(m_sentTo, to, length);
  if (Verbose()) {
    Log(llmLxDebug, "Message " + std::to_string(msg.seq) + " sent at tick count " + std::to_string(::GetTickCount()));
  }
}

// The limit applies to each map separately, but both share one untracked count. Addresses already
// in a full map go on being counted.
void CLxSession::CountPeer(std::map<std::uint32_t, Traffic>& peers, std::uint32_t address, std::uint64_t bytes) {
  auto found = peers.find(address);
  if (found == peers.end()) {
    if (peers.size() >= m_settings.trackedPeerLimit) {
      if (IsLoggedDrop(++m_counters.untrackedDatagrams)) {
        Log(llmLxWarnings, "More panel addresses than " + std::to_string(m_settings.trackedPeerLimit) + ": " +
                               std::to_string(m_counters.untrackedDatagrams) + " datagram(s) counted in total only.");
      }
      return;
    }
    found = peers.emplace(address, Traffic{}).first;
  }
  ++found->second.datagrams;
  found->second.bytes += bytes;
}

// Logs at drops 1, 2, 4, 8 and so on: 8 & 7 is 0, while 6 & 5 is 4 and stays silent.
void CLxSession::LogDrop(const char* queue, std::uint64_t drops) {
  if (IsLoggedDrop(drops)) {
    Log(llmLxErrors, std::string("The panel ") + queue + " queue is full: " + std::to_string(drops) +
                         " message(s) dropped so far.");
  }
}

// Lets callers skip building debug texts for each message when nobody reads them; a null log
// counts as off.
bool CLxSession::Verbose() const { return m_log != nullptr && m_log->IsLevelEnabled(llmLxDebug); }

void CLxSession::Log(int level, const std::string& text) const {
  if (m_log != nullptr) m_log->Log(static_cast<LxLocalLogMode>(level), text);
}

}  // namespace lx::panel
