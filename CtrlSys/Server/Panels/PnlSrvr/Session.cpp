#include "Session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "Platform/Sys/TickCount.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

namespace {

constexpr int kPollMs = 100;
constexpr int kRebindMs = 250;
constexpr std::uint32_t kUnboundLogPeriodMs = 60'000;  // the log line repeated while a port is held
constexpr std::uint32_t kBroadcast = 0xFFFFFFFFu;

// A power of two: the first drop and then ever more rarely, so a flood cannot flood the log.
bool IsLoggedDrop(std::uint64_t drops) { return (drops & (drops - 1)) == 0; }

int OpenBoundSocket(const std::string& address, std::uint16_t port, bool broadcast, std::uint16_t* bound,
                    std::string* error) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  const int on = 1;
  if (broadcast && ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    *error = "Error setting socket options, socket error = " + std::to_string(errno);
    ::close(fd);
    return -1;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    *error = "Error binding socket to " + address + ":" + std::to_string(port) + ", socket error = " +
             std::to_string(errno);
    ::close(fd);
    return -1;
  }
  socklen_t length = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  *bound = ntohs(local.sin_port);
  return fd;
}

}  // namespace

bool CSocketQ::Enqueue(PanelMsgPtr& msg) {
  std::lock_guard guard(m_lock);
  if (m_queue.size() >= m_limit) {
    ++m_drops;
    return false;
  }
  m_queue.push_back(std::move(msg));
  return true;
}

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

CLxSession::CLxSession(CLogFileManager2* log, SessionSettings settings)
    : m_log(log),
      m_settings(std::move(settings)),
      m_receiveQueue(m_settings.receiveQueueLimit),
      m_sendQueue(m_settings.sendQueueLimit) {}

CLxSession::~CLxSession() { Close(); }

bool CLxSession::Open(std::string* error) {
  if (m_running.load()) return true;
  // A port may be held by another program for now: the threads bind it once it is free.
  if (!BindReceiveSocket(error)) Log(llmLxErrors, *error);
  std::string sendError;
  if (!BindSendSocket(&sendError)) Log(llmLxErrors, sendError);
  if (error->empty()) *error = sendError;
  m_openTick = ::GetTickCount();
  m_running = true;
  m_receiveThread = std::thread([this] { ReceiveThread(); });
  m_sendThread = std::thread([this] { SendThread(); });
  return true;
}

bool CLxSession::BindReceiveSocket(std::string* error) {
  if (m_receiveSocket >= 0) return true;
  std::uint16_t port = 0;
  m_receiveSocket = OpenBoundSocket(m_settings.bindAddress, m_settings.receivePort, false, &port, error);
  m_boundReceivePort = port;
  return m_receiveSocket >= 0;
}

bool CLxSession::BindSendSocket(std::string* error) {
  if (m_sendSocket >= 0) return true;
  std::uint16_t port = 0;
  m_sendSocket = OpenBoundSocket(m_settings.bindAddress, m_settings.sendPort, true, &port, error);
  m_boundSendPort = port;
  return m_sendSocket >= 0;
}

void CLxSession::Close() {
  m_running = false;
  {
    std::lock_guard guard(m_sendWakeLock);
  }
  m_sendWake.notify_all();
  if (m_receiveThread.joinable()) m_receiveThread.join();
  if (m_sendThread.joinable()) m_sendThread.join();
  for (int* fd : {&m_receiveSocket, &m_sendSocket}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  while (m_receiveQueue.Dequeue()) {
  }
  while (m_sendQueue.Dequeue()) {
  }
}

HRESULT CLxSession::SendLxMsg(PanelMsgPtr& msg) {
  if (!msg || !m_running.load()) return E_FAIL;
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
  msg->seq = static_cast<std::uint16_t>(counter);
  if (!m_sendQueue.Enqueue(msg)) {
    LogDrop("send", m_sendQueue.Drops());
    return E_OUTOFMEMORY;
  }
  if (Verbose()) {
    Log(llmLxDebug, "Message " + std::to_string(counter) + " queued at tick count " + std::to_string(::GetTickCount()));
  }
  {
    std::lock_guard guard(m_sendWakeLock);
  }
  m_sendWake.notify_one();
  return S_OK;
}

HRESULT CLxSession::GetLxMsg(PanelMsgPtr* out) {
  if (out == nullptr) return E_POINTER;
  *out = m_receiveQueue.Dequeue();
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

void CLxSession::GetTrafficCounts(std::uint64_t* datagrams, std::uint64_t* bytes, std::uint64_t* elapsedMs) const {
  std::lock_guard guard(m_countersLock);
  *datagrams = m_counters.received.datagrams + m_counters.sent.datagrams;
  *bytes = m_counters.received.bytes + m_counters.sent.bytes;
  *elapsedMs = ::GetTickCount() - m_openTick;
}

void CLxSession::ReceiveThread() {
  std::array<std::uint8_t, kReceiveBufferBytes> buffer{};
  std::string error;
  std::uint32_t lastUnboundLog = ::GetTickCount();
  while (m_running.load()) {
    if (!BindReceiveSocket(&error)) {
      if (::GetTickCount() - lastUnboundLog >= kUnboundLogPeriodMs) {
        lastUnboundLog = ::GetTickCount();
        Log(llmLxErrors, "Still no panel is heard: " + error);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kRebindMs));
      continue;
    }
    pollfd ready{m_receiveSocket, POLLIN, 0};
    const int n = ::poll(&ready, 1, kPollMs);
    if (n > 0 && (ready.revents & POLLIN) != 0) ReceiveOne(buffer);
  }
}

void CLxSession::ReceiveOne(std::array<std::uint8_t, kReceiveBufferBytes>& buffer) {
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  const ssize_t n = ::recvfrom(m_receiveSocket, buffer.data(), buffer.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (n < 0) {
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      Log(llmLxErrors, "Error calling recvfrom() in UDPRead(), socket error = " + std::to_string(errno));
    }
    return;
  }
  auto msg = std::make_unique<LxPanelMsg>();
  const DecodeResult result = DecodeDatagram({buffer.data(), static_cast<std::size_t>(n)}, *msg);
  {
    std::lock_guard guard(m_countersLock);
    ++m_counters.received.datagrams;
    m_counters.received.bytes += static_cast<std::uint64_t>(n);
    CountPeer(m_receivedFrom, from.sin_addr.s_addr, static_cast<std::uint64_t>(n));
    ++m_counters.decoded[static_cast<std::size_t>(result)];
  }
  if (result != DecodeResult::kMessage) return;
  msg->ipAddress = from.sin_addr.s_addr;
  msg->port = ntohs(from.sin_port);
  if (Verbose()) {
    Log(llmLxDebug, "Message " + std::to_string(msg->code) + " from " + DottedAddress(msg->ipAddress) +
                        " received at tick count " + std::to_string(::GetTickCount()));
  }
  if (!m_receiveQueue.Enqueue(msg)) {
    LogDrop("receive", m_receiveQueue.Drops());
    return;
  }
  m_messageEvent.Set();
}

void CLxSession::SendThread() {
  while (m_running.load()) {
    PanelMsgPtr msg = m_sendQueue.Dequeue();
    if (!msg) {
      std::unique_lock lock(m_sendWakeLock);
      m_sendWake.wait_for(lock, std::chrono::milliseconds(250),
                          [this] { return !m_running.load() || m_sendQueue.Count() > 0; });
      continue;
    }
    SendOne(*msg);
  }
}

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
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = msg.broadcast ? kBroadcast : msg.ipAddress;
  to.sin_port = htons(DestinationPort(msg));
  const ssize_t sent = ::sendto(m_sendSocket, buffer.data(), length, MSG_DONTWAIT,
                                reinterpret_cast<sockaddr*>(&to), sizeof to);
  std::lock_guard guard(m_countersLock);
  if (sent != static_cast<ssize_t>(length)) {
    ++m_counters.sendErrors;
    Log(llmLxErrors, "Error error sending to " + DottedAddress(to.sin_addr.s_addr) +
                         " in UDPWrite(), socket error = " + std::to_string(errno));
    return;
  }
  ++m_counters.sent.datagrams;
  m_counters.sent.bytes += length;
  CountPeer(m_sentTo, to.sin_addr.s_addr, length);
  if (Verbose()) {
    Log(llmLxDebug, "Message " + std::to_string(msg.seq) + " sent at tick count " + std::to_string(::GetTickCount()));
  }
}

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

void CLxSession::LogDrop(const char* queue, std::uint64_t drops) {
  if (IsLoggedDrop(drops)) {
    Log(llmLxErrors, std::string("The panel ") + queue + " queue is full: " + std::to_string(drops) +
                         " message(s) dropped so far.");
  }
}

bool CLxSession::Verbose() const { return m_log != nullptr && m_log->IsLevelEnabled(llmLxDebug); }

void CLxSession::Log(int level, const std::string& text) const {
  if (m_log != nullptr) m_log->Log(static_cast<LxLocalLogMode>(level), text);
}

}  // namespace lx::panel
