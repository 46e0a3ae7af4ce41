// CHandOverQueue: what arrives on another thread (notifications, a trace) handed to the main
// thread, where the commands keep their state and print. Items are queued as they come and the
// main thread is woken at once to handle what arrived together.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandTimers.h"

namespace lx::cli {

template <class Item>
class CHandOverQueue {
 public:
  explicit CHandOverQueue(CommandTimers& timers) : m_timers(timers) {}
  ~CHandOverQueue() { Stop(); }
  CHandOverQueue(const CHandOverQueue&) = delete;
  CHandOverQueue& operator=(const CHandOverQueue&) = delete;

  // From now on `handle` gets on the main thread what arrived (in arrival order), soon after it
  // arrived; it is not called when nothing did. What arrived before is handed over at once.
  void Start(std::function<void(std::vector<Item>)> handle) {
    Stop();
    m_handle = std::move(handle);
    m_timer = m_timers.StartOnWake([this] { Drain(); });
    m_timers.Wake(m_timer);
  }
  void Stop() {
    if (m_timer != 0) m_timers.Stop(m_timer.exchange(0));
  }
  // On the main thread, between ticks: hands what arrived so far to the handler at once, so
  // that it is handled before what the caller does next.
  void Drain() {
    if (!m_handle) return;  // not started: the items wait for the handler
    std::vector<Item> items = Take();
    if (items.empty()) return;
    const auto handle = m_handle;  // a copy: the handler may start the queue anew
    handle(std::move(items));
  }

  // From any thread.
  void Add(const std::vector<Item>& items) {
    {
      std::lock_guard lock(m_lock);
      m_items.insert(m_items.end(), items.begin(), items.end());
    }
    if (const std::uint32_t timer = m_timer; timer != 0) m_timers.Wake(timer);
  }

 private:
  std::vector<Item> Take() {
    std::lock_guard lock(m_lock);
    return std::exchange(m_items, {});
  }

  CommandTimers& m_timers;
  std::atomic<std::uint32_t> m_timer{0};
  std::function<void(std::vector<Item>)> m_handle;
  std::mutex m_lock;
  std::vector<Item> m_items;
};

}  // namespace lx::cli
