#include "Platform/Net/IoContext.h"

#include <future>
#include <vector>

#include "Platform/Net/IoContextImpl.h"

namespace lx::net {

namespace {

// Runs `work` as the stopped loop's handler, on the calling thread, which holds the gate.
void RunAsStoppedLoop(IoContext::Impl& impl, const std::function<void()>& work) {
  struct Runner {
    explicit Runner(IoContext::Impl& impl) : impl(impl) { impl.runner = std::this_thread::get_id(); }
    ~Runner() { impl.runner = std::thread::id{}; }
    IoContext::Impl& impl;
  } runner(impl);
  work();
}

}  // namespace

IoContext::IoContext() : m_impl(std::make_unique<Impl>()) {}

IoContext::~IoContext() { Stop(); }

bool IoContext::Start() {
  std::lock_guard lock(m_impl->startStop);
  if (m_impl->running) return false;
  {
    std::lock_guard gate(m_impl->gate);  // no stopped-loop work runs on while the loop starts
    m_impl->io.restart();
    m_impl->running = true;
  }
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
  std::vector<std::function<void()>> hooks;
  {
    std::lock_guard hooksLock(m_impl->hooksLock);
    for (const auto& [id, hook] : m_impl->stopHooks) hooks.push_back(hook);
  }
  // Whatever was posted before this takes the gate is in the queue now, and every later caller
  // finds the loop stopped: what was posted and not reached (a RunOnLoop waiting for its work
  // among it) runs here, then the hooks of those waiting on an outcome the loop will not give.
  std::lock_guard gate(m_impl->gate);
  m_impl->running = false;
  RunAsStoppedLoop(*m_impl, [&] {
    m_impl->io.restart();
    m_impl->io.poll();
    for (const auto& hook : hooks) hook();
  });
}

bool IoContext::IsRunning() const { return m_impl->running; }

void IoContext::Post(std::function<void()> work) { asio::post(m_impl->io, std::move(work)); }

bool IoContext::IsLoopThread() const { return m_impl->runner.load() == std::this_thread::get_id(); }

void IoContext::RunOnLoop(const std::function<void()>& work) {
  if (IsLoopThread()) {
    work();
    return;
  }
  std::promise<void> done;
  {
    std::unique_lock gate(m_impl->gate);
    if (!m_impl->running) {
      // No loop thread: the calling thread runs it, one such caller at a time, as the loop would.
      RunAsStoppedLoop(*m_impl, work);
      return;
    }
    asio::post(m_impl->io, [&] {
      try {
        work();
        done.set_value();
      } catch (...) {
        done.set_exception(std::current_exception());
      }
    });
  }
  done.get_future().get();
}

std::uint64_t IoContext::AddStopHook(std::function<void()> hook) {
  std::lock_guard lock(m_impl->hooksLock);
  const std::uint64_t id = ++m_impl->lastHook;
  m_impl->stopHooks.emplace(id, std::move(hook));
  return id;
}

void IoContext::RemoveStopHook(std::uint64_t id) {
  std::lock_guard lock(m_impl->hooksLock);
  m_impl->stopHooks.erase(id);
}

}  // namespace lx::net
