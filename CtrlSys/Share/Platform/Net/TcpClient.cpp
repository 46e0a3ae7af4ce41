/*
 * Makes one connection attempt at a time as a race between an asynchronous connect, a deadline
 * timer and the loop's stop. Whichever comes first goes through Finish, which takes the handler
 * out and so turns the others into no-ops. A new Connect or a Cancel raises the attempt number,
 * which makes completions still on their way stale. The state is touched on the loop thread only,
 * and pending operations keep the shared Impl alive.
 */
#include "Platform/Net/TcpClient.h"

#include <future>
#include <optional>

#include "Platform/Net/TcpConnectionImpl.h"

namespace lx::net {

// Loop thread only. Each attempt has its number; the handlers of an older one find it stale.
struct TcpClient::Impl : std::enable_shared_from_this<TcpClient::Impl> {
  explicit Impl(IoContext& context) : context(context), deadline(AsioOf(context)) {}

  void Finish(std::uint64_t number, const std::error_code& error);
  void Abandon();

  IoContext& context;
  std::optional<asio::ip::tcp::socket> socket;
  asio::steady_timer deadline;
  std::uint64_t attempt = 0;
  Done done;
};

void TcpClient::Impl::Finish(std::uint64_t number, const std::error_code& error) {
  // When Connect replaces attempt 1 with attempt 2, the aborted connect of 1 still completes, but
  // carries number 1 and is dropped here. An empty `done` means that this attempt already has its
  // outcome.
  if (number != attempt || !done) return;
  auto handler = std::move(done);
  done = nullptr;
  deadline.cancel();
  if (error) {
    Abandon();
    handler(Normalised(error), nullptr);
    return;
  }
  // The connected socket moves into the connection, and the emptied optional keeps a later Abandon
  // from touching it. The null count says that no acceptor is keeping track.
  auto impl = std::make_shared<TcpConnection::Impl>(context, std::move(*socket), nullptr);
  socket.reset();
  handler({}, std::make_shared<TcpConnection>(std::move(impl)));
}

void TcpClient::Impl::Abandon() {
  if (socket) {
    asio::error_code ignored;
    socket->close(ignored);
    socket.reset();
  }
}

namespace {

// What an attempt ends with when the loop that would have given its outcome does not run.
std::error_code LoopStopped() { return std::make_error_code(std::errc::operation_canceled); }

}  // namespace

TcpClient::TcpClient(IoContext& context)
    : m_context(context),
      m_impl(std::make_shared<Impl>(context)),
      m_stopHook(context.AddStopHook([weak = std::weak_ptr<Impl>(m_impl)] {
        // The hook holds a weak pointer so that its registration does not keep the Impl alive.
        if (const auto impl = weak.lock()) impl->Finish(impl->attempt, LoopStopped());
      })) {}

TcpClient::~TcpClient() {
  m_context.RemoveStopHook(m_stopHook);
  Cancel();
}

void TcpClient::Connect(const Ipv4Endpoint& remote, std::chrono::milliseconds deadline, Done done) {
  m_context.RunOnLoop([&] {
    Impl& impl = *m_impl;
    impl.Abandon();
    const std::uint64_t number = ++impl.attempt;
    impl.done = std::move(done);
    impl.socket.emplace(AsioOf(m_context));
    impl.deadline.expires_after(deadline);
    impl.deadline.async_wait([self = m_impl, number](const asio::error_code& error) {
      if (!error) self->Finish(number, std::make_error_code(std::errc::timed_out));
    });
    impl.socket->async_connect(ToAsio(remote),
                               [self = m_impl, number](const asio::error_code& error) { self->Finish(number, error); });
    // With the loop stopped, neither completion above would arrive to call the handler, so the
    // attempt is ended here.
    if (!m_context.IsRunning()) impl.Finish(number, LoopStopped());
  });
}

std::pair<std::error_code, std::shared_ptr<TcpConnection>> TcpClient::ConnectAndWait(
    const Ipv4Endpoint& remote, std::chrono::milliseconds deadline) {
  // The handler refers to this local promise, which stays valid because the function does not
  // return before the outcome is set.
  std::promise<std::pair<std::error_code, std::shared_ptr<TcpConnection>>> done;
  auto outcome = done.get_future();
  Connect(remote, deadline, [&done](const std::error_code& error, std::shared_ptr<TcpConnection> connection) {
    done.set_value({error, std::move(connection)});
  });
  auto result = outcome.get();
  // Callers may test the error alone, so a missing connection must not come back with an empty
  // error.
  if (!result.first && !result.second) result.first = std::make_error_code(std::errc::not_connected);
  return result;
}

void TcpClient::Cancel() {
  m_context.RunOnLoop([&] {
    // Raising the number and dropping the handler silences completions that are already queued,
    // which cancelling the timer and closing the socket cannot recall.
    ++m_impl->attempt;
    m_impl->done = nullptr;
    m_impl->deadline.cancel();
    m_impl->Abandon();
  });
}

}  // namespace lx::net
