/*
 * Runs an accept loop with one accept pending at a time: a success is admitted or refused and then
 * starts the next accept, while a failure leads to another try at once, a delayed try or the end
 * of listening. This happens on the loop thread, where Listen and Close also do their work, so the
 * closed flag needs no lock. Pending accepts and timer waits hold the shared Impl, which can
 * therefore outlive the TcpAcceptor; the closed flag makes such late completions do nothing.
 */
#include "Platform/Net/TcpAcceptor.h"

#include "Platform/Net/TcpConnectionImpl.h"

namespace lx::net {

namespace {
// A failed accept (no descriptors left, say) is tried again after this, not in a busy loop.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);

// True when descriptors, buffers or memory have run out, a state that can pass while the listening
// socket stays usable.
bool ShortOfResources(const asio::error_code& error) {
  const int e = error.value();
  return e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM;
}

// The system hands the pending connection's own network errors to accept: that peer is lost,
// the listening socket is not.
bool PeerFailed(const asio::error_code& error) {
  switch (error.value()) {
    case ECONNABORTED: case EPROTO: case ENETDOWN: case ENOPROTOOPT: case EHOSTDOWN: case ENONET:
    case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH: case EPERM: case EINTR: case EAGAIN:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct TcpAcceptor::Impl : std::enable_shared_from_this<TcpAcceptor::Impl> {
  Impl(IoContext& context, Admission admission, Accepted accepted, Refused refused, Failed failed)
      : context(context),
        acceptor(AsioOf(context)),
        retry(AsioOf(context)),
        admission(std::move(admission)),
        accepted(std::move(accepted)),
        refused(std::move(refused)),
        failed(std::move(failed)) {}

  void Accept();
  void OnFailed(const asio::error_code& error);
  void StopListening();
  void OnAccepted(asio::ip::tcp::socket socket);

  IoContext& context;
  asio::ip::tcp::acceptor acceptor;
  asio::steady_timer retry;
  const Admission admission;
  Accepted accepted;
  Refused refused;
  Failed failed;
  bool closed = false;  // loop thread
  std::atomic<bool> listening{false};
  Ipv4Endpoint local;
  // Shared with each admitted connection, so that one ending after the acceptor is gone can still
  // lower the count.
  std::shared_ptr<std::atomic<std::size_t>> openCount = std::make_shared<std::atomic<std::size_t>>(0);
  std::atomic<std::uint64_t> refusedCount{0};
};

void TcpAcceptor::Impl::Accept() {
  acceptor.async_accept([self = shared_from_this()](const asio::error_code& error, asio::ip::tcp::socket socket) {
    // Closing the acceptor aborts the pending accept; testing this before the error keeps that
    // abort from being reported as a failure.
    if (self->closed) return;
    if (error) {
      self->OnFailed(error);
      return;
    }
    self->OnAccepted(std::move(socket));
    self->Accept();
  });
}

// Sorts a failed accept: ECONNABORTED accepts again at once without a report, EMFILE waits 100 ms
// and reports true, and EBADF stops listening and reports false.
void TcpAcceptor::Impl::OnFailed(const asio::error_code& error) {
  if (PeerFailed(error)) {
    Accept();
    return;
  }
  const bool again = ShortOfResources(error);
  if (again) {
    retry.expires_after(kAcceptRetry);
    retry.async_wait([self = shared_from_this()](const asio::error_code& e) {
      // The timer may have expired just before it was cancelled, so a wait without error does not
      // prove that the acceptor is still open.
      if (!e && !self->closed) self->Accept();
    });
  } else {
    StopListening();
  }
  if (failed) failed(Normalised(error), again);
}

void TcpAcceptor::Impl::StopListening() {
  closed = true;
  listening = false;
  asio::error_code ignored;
  acceptor.close(ignored);
  retry.cancel();
}

void TcpAcceptor::Impl::OnAccepted(asio::ip::tcp::socket socket) {
  asio::error_code ignored;
  const Ipv4Endpoint peer = ToEndpoint(socket.remote_endpoint(ignored));
  // The count passed in does not yet include this peer: with two connections open, the third is
  // judged against 2.
  if (!admission.Admits(peer, *openCount)) {
    ++refusedCount;
    socket.close(ignored);
    if (refused) refused(peer, admission.Description());
    return;
  }
  // Raised before the owner sees the connection; TcpConnection::Impl::End lowers it again.
  ++*openCount;
  auto impl = std::make_shared<TcpConnection::Impl>(context, std::move(socket), openCount);
  accepted(std::make_shared<TcpConnection>(std::move(impl)));
}

TcpAcceptor::TcpAcceptor(IoContext& context, Admission admission, Accepted accepted, Refused refused, Failed failed)
    : m_context(context),
      m_impl(std::make_shared<Impl>(context, std::move(admission), std::move(accepted), std::move(refused),
                                    std::move(failed))) {}

TcpAcceptor::~TcpAcceptor() { Close(); }

std::error_code TcpAcceptor::Listen(const Ipv4Endpoint& local) {
  asio::error_code error;
  m_context.RunOnLoop([&] {
    auto& a = m_impl->acceptor;
    const auto endpoint = ToAsio(local);
    // The first step that fails skips the rest and leaves its code in `error`; the close below
    // writes to another variable so that the caller still gets that code.
    if (a.open(endpoint.protocol(), error) || a.set_option(asio::socket_base::reuse_address(true), error) ||
        a.bind(endpoint, error) || a.listen(asio::socket_base::max_listen_connections, error)) {
      asio::error_code ignored;
      a.close(ignored);
      return;
    }
    m_impl->local = ToEndpoint(a.local_endpoint(error));
    // StopListening left this set, so it is cleared before the first accept; otherwise an acceptor
    // that listens again after Close would drop its first completion.
    m_impl->closed = false;
    m_impl->listening = true;
    m_impl->Accept();
  });
  return Normalised(error);
}

void TcpAcceptor::Close() {
  m_context.RunOnLoop([&] { m_impl->StopListening(); });
}

bool TcpAcceptor::IsListening() const { return m_impl->listening; }
Ipv4Endpoint TcpAcceptor::LocalEndpoint() const { return m_impl->local; }
std::size_t TcpAcceptor::OpenConnections() const { return *m_impl->openCount; }
std::uint64_t TcpAcceptor::RefusedConnections() const { return m_impl->refusedCount; }

}  // namespace lx::net
