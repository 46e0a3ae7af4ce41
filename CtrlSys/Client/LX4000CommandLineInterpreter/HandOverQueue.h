// CHandOverQueue: notifications that arrive on the client-protocol client's thread, handed to
// the main thread. They are queued as they come and handled together at the next tick of the
// command line's timers, where a command may call the system: a call made on the delivering
// thread would wait for a reply that only that thread can read.
#pragma once

#include <chrono>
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
  static constexpr std::chrono::milliseconds kPeriod{20};

  explicit CHandOverQueue(CommandTimers& timers) : m_timers(timers) {}
  ~CHandOverQueue() { Stop(); }
  CHandOverQueue(const CHandOverQueue&) = delete;
  CHandOverQueue& operator=(const CHandOverQueue&) = delete;

  // From now on `handle` gets, at each tick, what arrived since the last one (in arrival order);
  // it is not called when nothing did.
  void Start(std::function<void(std::vector<Item>)> handle) {
    Stop();
    m_handle = std::move(handle);
    m_timer = m_timers.Start(kPeriod, [this] { Drain(); });
  }
  void Stop() {
    if (m_timer != 0) m_timers.Stop(m_timer);
    m_timer = 0;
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
    std::lock_guard lock(m_lock);
    m_items.insert(m_items.end(), items.begin(), items.end());
  }

 private:
  std::vector<Item> Take() {
    std::lock_guard lock(m_lock);
    return std::exchange(m_items, {});
  }

  CommandTimers& m_timers;
  std::uint32_t m_timer = 0;
  std::function<void(std::vector<Item>)> m_handle;
  std::mutex m_lock;
  std::vector<Item> m_items;
};

}  // namespace lx::cli
