#include "Platform/Net/TcpAcceptor.h"

#include "Platform/Net/TcpConnectionImpl.h"

namespace lx::net {

namespace {
// A failed accept (no descriptors left, say) is tried again after this, not in a busy loop.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
}  // namespace

struct TcpAcceptor::Impl : std::enable_shared_from_this<TcpAcceptor::Impl> {
  Impl(IoContext& context, Admission admission, Accepted accepted, Refused refused)
      : context(context),
        acceptor(AsioOf(context)),
        retry(AsioOf(context)),
        admission(std::move(admission)),
        accepted(std::move(accepted)),
        refused(std::move(refused)) {}

  void Accept();
  void OnAccepted(asio::ip::tcp::socket socket);

  IoContext& context;
  asio::ip::tcp::acceptor acceptor;
  asio::steady_timer retry;
  const Admission admission;
  Accepted accepted;
  Refused refused;
  bool closed = false;  // loop thread
  Ipv4Endpoint local;
  std::shared_ptr<std::atomic<std::size_t>> openCount = std::make_shared<std::atomic<std::size_t>>(0);
  std::atomic<std::uint64_t> refusedCount{0};
};

void TcpAcceptor::Impl::Accept() {
  acceptor.async_accept([self = shared_from_this()](const asio::error_code& error, asio::ip::tcp::socket socket) {
    if (self->closed) return;
    if (error) {
      self->retry.expires_after(kAcceptRetry);
      self->retry.async_wait([self](const asio::error_code& e) {
        if (!e && !self->closed) self->Accept();
      });
      return;
    }
    self->OnAccepted(std::move(socket));
    self->Accept();
  });
}

void TcpAcceptor::Impl::OnAccepted(asio::ip::tcp::socket socket) {
  asio::error_code ignored;
  const Ipv4Endpoint peer = ToEndpoint(socket.remote_endpoint(ignored));
  if (!admission.Admits(peer, *openCount)) {
    ++refusedCount;
    socket.close(ignored);
    if (refused) refused(peer, admission.Description());
    return;
  }
  ++*openCount;
  auto impl = std::make_shared<TcpConnection::Impl>(context, std::move(socket), openCount);
  accepted(std::make_shared<TcpConnection>(std::move(impl)));
}

TcpAcceptor::TcpAcceptor(IoContext& context, Admission admission, Accepted accepted, Refused refused)
    : m_context(context),
      m_impl(std::make_shared<Impl>(context, std::move(admission), std::move(accepted), std::move(refused))) {}

TcpAcceptor::~TcpAcceptor() { Close(); }

std::error_code TcpAcceptor::Listen(const Ipv4Endpoint& local) {
  asio::error_code error;
  m_context.RunOnLoop([&] {
    auto& a = m_impl->acceptor;
    const auto endpoint = ToAsio(local);
    if (a.open(endpoint.protocol(), error) || a.set_option(asio::socket_base::reuse_address(true), error) ||
        a.bind(endpoint, error) || a.listen(asio::socket_base::max_listen_connections, error)) {
      asio::error_code ignored;
      a.close(ignored);
      return;
    }
    m_impl->local = ToEndpoint(a.local_endpoint(error));
    m_impl->closed = false;
    m_impl->Accept();
  });
  return Normalised(error);
}

void TcpAcceptor::Close() {
  m_context.RunOnLoop([&] {
    m_impl->closed = true;
    asio::error_code ignored;
    m_impl->acceptor.close(ignored);
    m_impl->retry.cancel();
  });
}

Ipv4Endpoint TcpAcceptor::LocalEndpoint() const { return m_impl->local; }
std::size_t TcpAcceptor::OpenConnections() const { return *m_impl->openCount; }
std::uint64_t TcpAcceptor::RefusedConnections() const { return m_impl->refusedCount; }

}  // namespace lx::net
