#include "Platform/Net/IoContext.h"

#include <future>

#include "Platform/Net/IoContextImpl.h"

namespace lx::net {

IoContext::IoContext() : m_impl(std::make_unique<Impl>()) {}

IoContext::~IoContext() { Stop(); }

bool IoContext::Start() {
  std::lock_guard lock(m_impl->startStop);
  if (m_impl->running) return false;
  m_impl->running = true;
  m_impl->io.restart();
  m_impl->thread = std::thread([impl = m_impl.get()] {
    impl->runner = std::this_thread::get_id();
    auto guard = asio::make_work_guard(impl->io);
    impl->io.run();
    impl->runner = std::thread::id{};
  });
  return true;
}

void IoContext::Stop() {
  std::lock_guard lock(m_impl->startStop);
  if (!m_impl->running) return;
  m_impl->io.stop();
  m_impl->thread.join();
  m_impl->running = false;
  // What was posted and not reached (a RunOnLoop waiting for its work among it) runs here.
  m_impl->runner = std::this_thread::get_id();
  m_impl->io.restart();
  m_impl->io.poll();
  m_impl->runner = std::thread::id{};
}

bool IoContext::IsRunning() const { return m_impl->running; }

void IoContext::Post(std::function<void()> work) { asio::post(m_impl->io, std::move(work)); }

bool IoContext::IsLoopThread() const { return m_impl->runner.load() == std::this_thread::get_id(); }

void IoContext::RunOnLoop(const std::function<void()>& work) {
  if (IsLoopThread()) {
    work();
    return;
  }
  if (!IsRunning()) {
    work();  // no loop thread: nothing else runs handlers now
    return;
  }
  std::promise<void> done;
  asio::post(m_impl->io, [&] {
    try {
      work();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}

}  // namespace lx::net
