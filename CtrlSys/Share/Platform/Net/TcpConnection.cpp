#include "Platform/Net/TcpConnection.h"

#include "Platform/Net/TcpConnectionImpl.h"

namespace lx::net {

Ipv4Endpoint ToEndpoint(const asio::ip::tcp::endpoint& endpoint) {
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
  peer = ToEndpoint(this->socket.remote_endpoint(ignored));
  local = ToEndpoint(this->socket.local_endpoint(ignored));
}

void TcpConnection::Impl::Read() {
  socket.async_read_some(asio::buffer(chunk),
                         [self = shared_from_this()](const asio::error_code& error, std::size_t n) {
                           if (self->ended) return;
                           if (error) {
                             self->End(error, true);
                             return;
                           }
                           if (self->handlers.received)
                             self->handlers.received(std::span<const std::uint8_t>(self->chunk.data(), n));
                           if (!self->ended) self->Read();
                         });
}

void TcpConnection::Impl::Write() {
  writing = true;
  asio::async_write(socket, asio::buffer(queue.front()),
                    [self = shared_from_this()](const asio::error_code& error, std::size_t) {
                      if (self->ended) return;
                      self->queuedBytes -= self->queue.front().size();
                      self->queue.pop_front();
                      if (error) {
                        self->End(error, true);
                      } else if (self->queue.empty()) {
                        self->writing = false;
                      } else {
                        self->Write();
                      }
                    });
}

void TcpConnection::Impl::End(const std::error_code& why, bool notify) {
  if (ended) return;
  ended = true;
  open = false;
  asio::error_code ignored;
  socket.shutdown(asio::socket_base::shutdown_both, ignored);
  socket.close(ignored);
  queue.clear();
  queuedBytes = 0;
  if (openCount) --*openCount;
  auto closed = notify ? handlers.closed : nullptr;
  // The handlers go later, not from inside one of them; that also ends any cycle through them.
  asio::post(socket.get_executor(), [self = shared_from_this()] { self->handlers = {}; });
  if (closed) closed(Normalised(why));
}

TcpConnection::TcpConnection(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::Start(Handlers handlers, std::size_t sendLimit) {
  m_impl->sendLimit = sendLimit;
  m_impl->context.RunOnLoop([&] {
    if (m_impl->ended) return;
    m_impl->handlers = std::move(handlers);
    m_impl->Read();
  });
}

bool TcpConnection::Send(std::vector<std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  if (!m_impl->open || m_impl->queuedBytes + size > m_impl->sendLimit) {
    ++m_impl->refusedSends;
    return false;
  }
  m_impl->queuedBytes += size;
  asio::post(m_impl->socket.get_executor(), [impl = m_impl, bytes = std::move(bytes)]() mutable {
    if (impl->ended) return;
    impl->queue.push_back(std::move(bytes));
    if (!impl->writing) impl->Write();
  });
  return true;
}

void TcpConnection::Close() {
  m_impl->context.RunOnLoop([&] { m_impl->End(asio::error::operation_aborted, false); });
}

bool TcpConnection::IsOpen() const { return m_impl->open; }
Ipv4Endpoint TcpConnection::Peer() const { return m_impl->peer; }
Ipv4Endpoint TcpConnection::Local() const { return m_impl->local; }
std::uint64_t TcpConnection::RefusedSends() const { return m_impl->refusedSends; }

}  // namespace lx::net
