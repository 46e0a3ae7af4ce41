#include "Platform/Net/Timer.h"

#include "Platform/Net/IoContextImpl.h"

namespace lx::net {

// Touched on the loop thread only; a handler that finds another arming since is stale.
struct Timer::State {
  explicit State(asio::io_context& io) : timer(io) {}
  asio::steady_timer timer;
  std::uint64_t arming = 0;
  std::function<void()> expired;
};

Timer::Timer(IoContext& context) : m_context(context), m_state(std::make_shared<State>(AsioOf(context))) {}

Timer::~Timer() { Cancel(); }

void Timer::Start(std::chrono::milliseconds after, std::function<void()> expired) {
  m_context.RunOnLoop([&] {
    const std::uint64_t arming = ++m_state->arming;
    m_state->expired = std::move(expired);
    m_state->timer.expires_after(after);
    m_state->timer.async_wait([state = m_state, arming](const asio::error_code& error) {
      if (error || state->arming != arming) return;
      auto handler = std::move(state->expired);
      state->expired = nullptr;
      if (handler) handler();
    });
  });
}

void Timer::Cancel() {
  m_context.RunOnLoop([&] {
    ++m_state->arming;
    m_state->expired = nullptr;
    m_state->timer.cancel();
  });
}

}  // namespace lx::net
