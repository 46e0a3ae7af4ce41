#include "Utilities/LxepServer/ConnectionLink.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::lxep {

namespace {

// Reading goes on while less than this waits to be sent to the client.
constexpr std::size_t kResumeReadingBytes = 64 * 1024;

// A quiet peer is probed after a minute; one that answers none of three probes 10 s apart is
// taken as gone and its connection ends.
constexpr int kKeepAliveIdleSeconds = 60;
constexpr int kKeepAliveIntervalSeconds = 10;
constexpr int kKeepAliveProbes = 3;

std::uint32_t PeerAddress(const asio::ip::tcp::socket& socket) {
  asio::error_code error;
  const auto remote = socket.remote_endpoint(error);
  return !error && remote.address().is_v4() ? remote.address().to_v4().to_uint() : 0;
}

std::uint32_t WordOf(std::span<const std::uint8_t> bytes, std::size_t i) {
  std::uint32_t raw = 0;
  std::memcpy(&raw, bytes.data() + 4 * i, 4);
  return raw;
}

std::string Hex(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

}  // namespace

ConnectionLink::ConnectionLink(ServerCore& core, asio::ip::tcp::socket socket,
                               std::shared_ptr<CLxepIOCPProtocol> protocol)
    : m_core(core),
      m_strand(asio::make_strand(core.Io())),
      m_socket(std::move(socket)),
      m_peer(PeerAddress(m_socket)),
      m_frameTimer(core.Io()),
      m_protocol(std::move(protocol)),
      m_received(core.Settings().protocolId, core.Settings().maxMessageBytes) {}

ConnectionLink::~ConnectionLink() = default;

void ConnectionLink::Start(std::uint64_t number) {
  asio::error_code error;
  const auto remote = m_socket.remote_endpoint(error);
  const auto local = m_socket.local_endpoint(error);
  m_protocol->m_remoteAddress = remote.address().is_v4() ? remote.address().to_v4().to_uint() : 0;
  m_protocol->m_localAddress = local.address().is_v4() ? local.address().to_v4().to_uint() : 0;
  m_protocol->m_connectionNumber = number;
  m_socket.set_option(asio::ip::tcp::no_delay(true), error);  // replies are small and answer at once
  EnableKeepAlive();
  {
    std::lock_guard guard(m_protocol->m_linkLock);
    m_protocol->m_link = weak_from_this();
  }
  asio::dispatch(m_strand, [self = shared_from_this()] {
    bool accepted = false;
    try {
      accepted = self->m_protocol->OnAccept();
    } catch (...) {
      self->m_core.Log(lx::CaughtExceptionLine("OnAccept()"));
    }
    if (!accepted) return self->CloseNow("was refused by its connection object");
    self->ArmFrameTimer();
    self->Read();
  });
}

void ConnectionLink::Queue(std::span<const std::uint8_t> bytes) {
  if (bytes.size() <= m_core.Settings().maxSendBytes) return QueueAsItIs(bytes);
  // The replacement goes as it is: an error reply is never replaced again, whatever the limit.
  QueueAsItIs(ReplaceOversized(bytes));
}

void ConnectionLink::QueueAsItIs(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  std::unique_lock guard(m_sendLock);
  if (m_sendClosed) return;
  if (!m_writing) {
    std::error_code error;
    const std::size_t sent = SendNowLocked(bytes, error);
    if (error) {
      m_sendClosed = true;
      guard.unlock();
      m_protocol->LogSocketError("send", error);
      return Close(nullptr);
    }
    if (sent == bytes.size()) return;
    bytes = bytes.subspan(sent);
  }
  if (m_queuedBytes + bytes.size() > m_core.Settings().maxQueuedSendBytes) {
    m_sendClosed = true;
    guard.unlock();
    return Close("does not read what it is sent");
  }
  m_queuedBytes += bytes.size();
  m_sendQueue.emplace_back(bytes.begin(), bytes.end());
  if (m_writing) return;
  m_writing = true;
  guard.unlock();
  asio::dispatch(m_strand, [self = shared_from_this()] { self->Write(); });
}

std::size_t ConnectionLink::SendNowLocked(std::span<const std::uint8_t> bytes, std::error_code& error) {
  const ssize_t sent = ::send(m_socket.native_handle(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent >= 0) return static_cast<std::size_t>(sent);
  // A full socket buffer (or a signal) leaves the whole message to the strand's write.
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) error.assign(errno, std::system_category());
  return 0;
}

// The client cannot take the message: a reply becomes an error reply to the same request, so
// that the client is still answered; anything else is left unsent.
std::vector<std::uint8_t> ConnectionLink::ReplaceOversized(std::span<const std::uint8_t> bytes) {
  const LxepServerSettings& settings = m_core.Settings();
  const std::uint32_t code = NetToHost(WordOf(bytes, kCode));
  const bool reply = (code & kReplyBit) != 0 && bytes.size() >= kReplyHeaderBytes;
  m_core.Log("Did not send a message of " + std::to_string(bytes.size()) + " bytes (code " + Hex(code) + ") to " +
             asio::ip::address_v4(m_peer).to_string() + " on port " + std::to_string(m_core.BoundPort()) +
             ": the most it takes is " + std::to_string(settings.maxSendBytes) + " bytes" +
             (reply ? "; it is answered with error " + std::to_string(settings.oversizeReplyError) + "." : "."));
  if (!reply) return {};
  LxepReply error;
  error.Begin(NetToHost(WordOf(bytes, kSource)), NetToHost(WordOf(bytes, kSequence)), kErrorReply,
              WordOf(bytes, kAnswered));
  error.MakeError(settings.oversizeReplyError);
  return error.Take();
}

void ConnectionLink::Close(const char* why) {
  asio::dispatch(m_strand, [self = shared_from_this(), why] { self->CloseNow(why); });
}

void ConnectionLink::Read() {
  m_reading = true;
  m_socket.async_read_some(asio::buffer(m_chunk),
                           asio::bind_executor(m_strand, [self = shared_from_this()](const asio::error_code& error,
                                                                                     std::size_t bytes) {
                             self->OnRead(error, bytes);
                           }));
}

void ConnectionLink::OnRead(const asio::error_code& error, std::size_t bytes) {
  m_reading = false;
  if (m_closed) return;
  if (error) {
    if (error != asio::error::eof && error != asio::error::operation_aborted) {
      m_protocol->LogSocketError("recv", error);
    }
    return CloseNow(nullptr);
  }
  m_received.Feed(std::span<const std::uint8_t>(m_chunk.data(), bytes));
  HandleReceived();
  ResumeReading();
}

// The frame timer runs from the connection's start until its first message is complete, and
// from a read that left part of a message until that message is complete.
void ConnectionLink::HandleReceived() {
  std::vector<std::uint8_t> message;
  bool completed = false;
  while (!m_closed) {
    switch (m_received.Next(message)) {
      case LxepReceiveBuffer::Result::kMessage:
        completed = true;
        Process(std::move(message));
        break;
      case LxepReceiveBuffer::Result::kNeedMore:
        if (m_closed) return;
        m_completedAny = m_completedAny || completed;
        // Bytes dropped as junk leave nothing held, but complete no message either.
        if (m_received.Held() == 0 && m_completedAny) return DisarmFrameTimer();
        if (completed || !m_frameTimerArmed) ArmFrameTimer();
        return;
      case LxepReceiveBuffer::Result::kWrongId:
        m_protocol->LogMessage("Junked buffer from " + m_protocol->RemoteAddressText() +
                               ": it does not begin with protocol id " + std::to_string(m_core.Settings().protocolId));
        break;
      case LxepReceiveBuffer::Result::kBadLength:
        return CloseForLength(m_received.BadLength());
    }
  }
}

void ConnectionLink::Process(std::vector<std::uint8_t> bytes) {
  const LxepMessage message(std::move(bytes));
  m_protocol->m_answeredRaw = message.RawWord(1);
  try {
    m_protocol->ProcessMessage(message);
  } catch (...) {
    m_protocol->LogMessage(lx::CaughtExceptionLine("handling message " + Hex(message.Code()) + " from " +
                                                 m_protocol->RemoteAddressText()));
  }
}

std::size_t ConnectionLink::QueuedBytes() {
  std::lock_guard guard(m_sendLock);
  return m_queuedBytes;
}

void ConnectionLink::ResumeReading() {
  if (!m_closed && !m_reading && QueuedBytes() < kResumeReadingBytes) Read();
}

// Everything queued goes out in one write. The buffers stay valid while the lock is let go:
// other threads only append to the queue meanwhile.
void ConnectionLink::Write() {
  if (m_closed) return;
  std::vector<asio::const_buffer> buffers;
  {
    std::lock_guard guard(m_sendLock);
    m_inFlight = m_sendQueue.size();
    buffers.reserve(m_inFlight);
    for (const auto& bytes : m_sendQueue) buffers.push_back(asio::buffer(bytes));
  }
  asio::async_write(m_socket, buffers,
                    asio::bind_executor(m_strand, [self = shared_from_this()](const asio::error_code& error,
                                                                              std::size_t) { self->OnWrite(error); }));
}

void ConnectionLink::OnWrite(const asio::error_code& error) {
  if (m_closed) return;
  if (error) {
    if (error != asio::error::operation_aborted) m_protocol->LogSocketError("send", error);
    return CloseNow(nullptr);
  }
  bool more = false;
  {
    std::lock_guard guard(m_sendLock);
    for (; m_inFlight > 0; --m_inFlight) {
      m_queuedBytes -= m_sendQueue.front().size();
      m_sendQueue.pop_front();
    }
    more = !m_sendQueue.empty();
    m_writing = more;
  }
  if (more) Write();
  ResumeReading();
}

void ConnectionLink::ArmFrameTimer() {
  m_frameTimerArmed = true;
  const std::uint64_t arming = ++m_frameTimerArming;
  m_frameTimer.expires_after(m_core.Settings().frameTimeout);
  m_frameTimer.async_wait(
      asio::bind_executor(m_strand, [self = shared_from_this(), arming](const asio::error_code& error) {
        if (error || self->m_closed || arming != self->m_frameTimerArming || !self->m_frameTimerArmed) return;
        self->CloseNow("left a message unfinished beyond the time allowed");
      }));
}

void ConnectionLink::DisarmFrameTimer() {
  m_frameTimerArmed = false;
  m_frameTimer.cancel();
}

void ConnectionLink::EnableKeepAlive() {
  asio::error_code error;
  m_socket.set_option(asio::socket_base::keep_alive(true), error);
  const int handle = m_socket.native_handle();
  ::setsockopt(handle, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleSeconds, sizeof kKeepAliveIdleSeconds);
  ::setsockopt(handle, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalSeconds, sizeof kKeepAliveIntervalSeconds);
  ::setsockopt(handle, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes);
}

void ConnectionLink::DetachProtocol() {
  std::lock_guard guard(m_protocol->m_linkLock);
  m_protocol->m_link.reset();
}

std::string ConnectionLink::ClosedLine(const std::string& why) const {
  return "Closed the connection from " + m_protocol->RemoteAddressText() + " on port " +
         std::to_string(m_core.BoundPort()) + ": it " + why + ".";
}

// A length no message can have: its sender waits for an answer it never gets, and neither the
// rest of its message nor the next one can be found in the stream. The connection ends at once,
// with a warning that says why.
void ConnectionLink::CloseForLength(std::uint32_t length) {
  const std::string what =
      length < kHeaderBytes
          ? "a message length of " + std::to_string(length) + ", less than the " + std::to_string(kHeaderBytes) +
                " bytes a message has at least"
          : "a message of " + std::to_string(length) + " bytes, longer than the " +
                std::to_string(m_core.Settings().maxMessageBytes) + " bytes a message may have";
  m_core.Warn(ClosedLine("sent " + what));
  CloseNow(nullptr);
}

void ConnectionLink::CloseNow(const char* why) {
  if (m_closed) return;
  m_closed = true;
  {
    std::lock_guard guard(m_sendLock);
    m_sendClosed = true;
  }
  DetachProtocol();
  if (why != nullptr) m_core.Log(ClosedLine(why));
  try {
    m_protocol->CloseConnection();
  } catch (...) {
    m_core.Log(lx::CaughtExceptionLine("CloseConnection()"));
  }
  asio::error_code ignored;
  m_frameTimer.cancel();
  {
    std::lock_guard guard(m_sendLock);
    m_socket.set_option(asio::socket_base::linger(true, 0), ignored);  // abortive: the peer sees a reset
    m_socket.close(ignored);
    m_sendQueue.clear();
    m_queuedBytes = 0;
  }
  m_core.Remove(shared_from_this());
}

}  // namespace lx::lxep
