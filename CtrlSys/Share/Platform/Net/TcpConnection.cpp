/*
 * Carries one TCP connection through chained asynchronous reads and writes on the loop thread.
 * Read passes each chunk to the owner and starts itself again unless the connection is paused or
 * ended; Send counts bytes on the calling thread and posts them to the queue, which Write empties
 * one buffer at a time. Every way of ending goes through End, which acts once. Completions hold
 * the Impl and test `ended` first, because they can arrive after the socket is closed. Other
 * threads look only at the atomics and at the two endpoints, which are set at construction.
 */
#include "Platform/Net/TcpConnection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include "Platform/Net/TcpConnectionImpl.h"

namespace lx::net {

Ipv4Endpoint ToEndpoint(const asio::ip::tcp::endpoint& endpoint) {
  // An address that is not IPv4 becomes a default Ipv4Endpoint, since that type has no room for
  // it.
  if (!endpoint.address().is_v4()) return {};
  return {endpoint.address().to_v4().to_uint(), endpoint.port()};
}

asio::ip::tcp::endpoint ToAsio(const Ipv4Endpoint& endpoint) {
  return {asio::ip::address_v4(endpoint.address), endpoint.port};
}

TcpConnection::Impl::Impl(IoContext& context, asio::ip::tcp::socket socket,
                          std::shared_ptr<std::atomic<std::size_t>> openCount)
    : context(context), socket(std::move(socket)), openCount(std::move(openCount)) {
  asio::error_code ignored;
  // Both addresses are taken now because a closed socket can no longer tell them, while Peer and
  // Local still answer after the end.
  peer = ToEndpoint(this->socket.remote_endpoint(ignored));
  local = ToEndpoint(this->socket.local_endpoint(ignored));
}

void TcpConnection::Impl::Read() {
  reading = true;
  socket.async_read_some(asio::buffer(chunk),
                         [self = shared_from_this()](const asio::error_code& error, std::size_t n) {
                           self->reading = false;
                           if (self->ended) return;
                           // Without an inputEnded handler the end of input falls through to the
                           // error case and closes the connection. With one, no further read
                           // starts, but writes go on.
                           if (error == asio::error::eof && self->handlers.inputEnded) {
                             self->inputDone = true;
                             self->handlers.inputEnded();
                             return;
                           }
                           if (error) {
                             self->End(error, true);
                             return;
                           }
                           if (self->handlers.received)
                             self->handlers.received(std::span<const std::uint8_t>(self->chunk.data(), n));
                           // The handler may have closed or paused the connection during the call,
                           // so both are tested after it. When paused, ResumeReading has to start
                           // the next read.
                           if (!self->ended && !self->paused) self->Read();
                         });
}

// The buffer stays at the front of the queue until it is written in full, since the operation
// refers to its memory; appending to a deque does not move it. `writing` ensures that a second
// write never mixes its bytes into this one.
void TcpConnection::Impl::Write() {
  writing = true;
  asio::async_write(socket, asio::buffer(queue.front()),
                    [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                      // End has already emptied the queue and zeroed the count, so taking the
                      // front off here would reach into an empty deque.
                      if (self->ended) return;
                      self->queuedBytes -= self->queue.front().size();
                      self->queue.pop_front();
                      if (error) {
                        self->End(error, true);
                      } else if (self->queue.empty()) {
                        self->writing = false;
                        if (self->handlers.drained) self->handlers.drained();
                      } else {
                        self->Write();
                      }
                    });
}

void TcpConnection::Impl::End(const std::error_code& why, bool notify) {
  if (ended) return;
  // Set before anything else, so that a Close made from the closed handler finds the work done and
  // the acceptor's count is lowered only once.
  ended = true;
  open = false;
  asio::error_code ignored;
  socket.shutdown(asio::socket_base::shutdown_both, ignored);
  socket.close(ignored);
  queue.clear();
  queuedBytes = 0;
  if (openCount) --*openCount;
  // Copied out because the posted task below empties the handlers; the copy is called last, when
  // the connection already reads as closed.
  auto closed = notify ? handlers.closed : nullptr;
  // The handlers go later, not from inside one of them; that also ends any cycle through them.
  asio::post(socket.get_executor(), [self = shared_from_this()] { self->handlers = {}; });
  if (closed) closed(Normalised(why));
}

namespace {

std::error_code IntOption(int fd, int level, int name, int value) {
  if (::setsockopt(fd, level, name, &value, sizeof value) == 0) return {};
  return {errno, std::system_category()};
}

std::error_code SendTimeout(int fd, std::chrono::seconds timeout) {
  const timeval value{static_cast<time_t>(timeout.count()), 0};
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value) == 0) return {};
  return {errno, std::system_category()};
}

// With 30 s idle, a 5 s interval and 3 probes, a silent dead peer is given up after about 30 + 3 *
// 5 = 45 s.
std::error_code KeepAlive(int fd, const TcpOptions& options) {
  if (auto error = IntOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1)) return error;
  if (auto error = IntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(options.keepAliveIdle.count())))
    return error;
  if (options.keepAliveInterval.count() > 0) {
    if (auto error = IntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(options.keepAliveInterval.count())))
      return error;
  }
  if (options.keepAliveProbes > 0) return IntOption(fd, IPPROTO_TCP, TCP_KEEPCNT, options.keepAliveProbes);
  return {};
}

}  // namespace

bool IsEndOfStream(const std::error_code& why) { return why == asio::error::eof; }

TcpConnection::TcpConnection(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::Start(Handlers handlers, std::size_t sendLimit) {
  m_impl->sendLimit = sendLimit;
  m_impl->context.RunOnLoop([&] {
    if (m_impl->ended) return;
    m_impl->started = true;
    m_impl->handlers = std::move(handlers);
    m_impl->Read();
  });
}

bool TcpConnection::Send(std::vector<std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  // With a limit of 1048576 and 1048000 bytes waiting, 576 more are taken and 577 are refused
  // whole; a buffer is never split.
  if (!m_impl->open || m_impl->queuedBytes + size > m_impl->sendLimit) {
    ++m_impl->refusedSends;
    return false;
  }
  // Counted here rather than in the posted task, so that the next Send already sees bytes the loop
  // has not yet queued.
  m_impl->queuedBytes += size;
  asio::post(m_impl->socket.get_executor(), [impl = m_impl, bytes = std::move(bytes)]() mutable {
    if (impl->ended) return;
    impl->queue.push_back(std::move(bytes));
    // A write under way picks up the new buffer itself when it completes.
    if (!impl->writing) impl->Write();
  });
  return true;
}

void TcpConnection::Close() {
  m_impl->context.RunOnLoop([&] { m_impl->End(asio::error::operation_aborted, false); });
}

void TcpConnection::PauseReading() { m_impl->paused = true; }

void TcpConnection::ResumeReading() {
  m_impl->paused = false;
  asio::post(m_impl->socket.get_executor(), [impl = m_impl] {
    // Tested on the loop because things may have changed since the call: a read still pending
    // would share `chunk` with a second one, and a later PauseReading must win.
    if (impl->started && !impl->ended && !impl->reading && !impl->paused && !impl->inputDone) impl->Read();
  });
}

std::error_code TcpConnection::SetOptions(const TcpOptions& options) {
  // This answer stands when the connection has already ended and no option can be set.
  std::error_code error = std::make_error_code(std::errc::bad_file_descriptor);
  m_impl->context.RunOnLoop([&] {
    if (m_impl->ended) return;
    const int fd = m_impl->socket.native_handle();
    error = {};
    if (options.noDelay) error = IntOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    if (!error && options.sendTimeout.count() > 0) error = SendTimeout(fd, options.sendTimeout);
    if (!error && options.keepAliveIdle.count() > 0) error = KeepAlive(fd, options);
    if (!error && options.systemUnsentLimit > 0)
      error = IntOption(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, static_cast<int>(options.systemUnsentLimit));
  });
  return error;
}

int TcpConnection::ReleaseDescriptor() {
  int fd = -1;
  m_impl->context.RunOnLoop([&] {
    // A started connection may already have taken bytes from the socket, which the new holder of
    // the descriptor would miss.
    if (m_impl->ended || m_impl->started) return;
    asio::error_code error;
    // Asio switches a socket to non-blocking mode for its asynchronous operations, while the code
    // taking over expects calls that block.
    m_impl->socket.native_non_blocking(false, error);
    if (!error) m_impl->socket.non_blocking(false, error);
    if (!error) fd = m_impl->socket.release(error);
    if (error) fd = -1;
    if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // After a successful release the socket object holds no descriptor, so End only settles the
    // state and the count and leaves the handed-over connection alone. If a step failed, End
    // closes the socket.
    m_impl->End(asio::error::operation_aborted, false);
  });
  return fd;
}

bool TcpConnection::IsOpen() const { return m_impl->open; }
Ipv4Endpoint TcpConnection::Peer() const { return m_impl->peer; }
Ipv4Endpoint TcpConnection::Local() const { return m_impl->local; }
std::uint64_t TcpConnection::RefusedSends() const { return m_impl->refusedSends; }
std::size_t TcpConnection::QueuedBytes() const { return m_impl->queuedBytes; }

}  // namespace lx::net
