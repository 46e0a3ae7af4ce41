// A bounded queue served by one background thread, so that producers never wait on the work
// itself (a slow disk, a slow peer). When the queue is full a producer may wait a bounded time
// for room; when there is still none, the oldest item is dropped and counted, and the handler
// learns the count with the next batch. While the handler is stuck (a wait for room ran out and
// it has not taken a batch since), producers do not wait again: a hung disk costs each caller
// one bounded wait, not one per line. A producer wakes the thread only when it waits for work;
// with a gathering time the thread, once woken, lets items gather that long before it takes
// them, so that a steady stream wakes it once a gathering instead of once an item.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lx {

template <class Item>
class BackgroundQueue {
 public:
  // Handles one batch in order; `dropped` items were lost before it since the last batch.
  using Handler = std::function<void(std::deque<Item>& batch, std::size_t dropped)>;

  // `maxWait`: how long Push waits for room in a full queue (zero: drop at once). Batches hold
  // at most `maxBatch` items, so that room comes back while a long backlog is handled. `gather`:
  // how long items may wait for the batch they go in (zero: taken at once); a full batch, a
  // Drain or the end takes them sooner.
  BackgroundQueue(std::size_t capacity, Handler handler, std::chrono::milliseconds maxWait = {},
                  std::size_t maxBatch = 1024, std::chrono::milliseconds gather = {})
      : m_capacity(capacity), m_maxWait(maxWait), m_maxBatch(std::max<std::size_t>(maxBatch, 1)), m_gather(gather),
        m_handler(std::move(handler)) {}
  ~BackgroundQueue() {
    {
      std::unique_lock lock(m_mutex);
      m_flush = true;
      m_wake.notify_one();
      m_idle.wait(lock, [&] { return m_items.empty() && !m_busy; });
      m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;

  // Never waits for the handler longer than the bounded wait for room. Must not be called by
  // the handler.
  void Push(Item item) {
    std::unique_lock lock(m_mutex);
    Admit(lock, std::move(item));
    WakeIfDue(lock);
  }

  // Pushes the items in their order under one lock, waking the thread once for all of them: a
  // caller with many items at once (the lines of one call) pays for the queue once. Room, drops
  // and their count go item by item as in Push.
  void PushAll(std::vector<Item> items) {
    if (items.empty()) return;
    std::unique_lock lock(m_mutex);
    for (Item& item : items) Admit(lock, std::move(item));
    WakeIfDue(lock);
  }

  // Waits until everything pushed so far has been handled. Must not be called by the handler.
  void Drain() {
    std::unique_lock lock(m_mutex);
    if (!m_items.empty()) {
      m_flush = true;
      m_wake.notify_one();
    }
    m_idle.wait(lock, [&] { return m_items.empty() && !m_busy; });
  }

 private:
  // Under the lock: queues the item, after the bounded wait for room when the queue is full;
  // when there is still none, the oldest item goes and is counted.
  void Admit(std::unique_lock<std::mutex>& lock, Item item) {
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    if (m_items.size() >= m_capacity && !m_stalled && m_maxWait.count() > 0) {
      m_wake.notify_one();  // a PushAll has not woken the thread for the items before this one yet
      m_stalled = !m_room.wait_for(lock, m_maxWait, [&] { return m_items.size() < m_capacity; });
    }
    if (m_items.size() >= m_capacity) {
      m_items.pop_front();
      ++m_dropped;
    }
    m_items.push_back(std::move(item));
  }

  // Lets go of the lock, then wakes the thread when it waits for work or a batch is full.
  void WakeIfDue(std::unique_lock<std::mutex>& lock) {
    const bool wake = m_waiting || m_items.size() >= m_maxBatch;
    lock.unlock();
    if (wake) m_wake.notify_one();
  }

  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      if (m_items.empty()) m_flush = false;
      m_waiting = true;
      m_wake.wait(lock, [&] { return m_stop || !m_items.empty(); });
      m_waiting = false;
      if (m_items.empty()) return;  // stopping, nothing left
      if (m_gather.count() > 0) {
        m_wake.wait_for(lock, m_gather, [&] { return m_stop || m_flush || m_items.size() >= m_maxBatch; });
      }
      std::deque<Item> batch;
      const auto end = m_items.begin() + static_cast<std::ptrdiff_t>(std::min(m_maxBatch, m_items.size()));
      batch.insert(batch.end(), std::make_move_iterator(m_items.begin()), std::make_move_iterator(end));
      m_items.erase(m_items.begin(), end);
      const std::size_t dropped = std::exchange(m_dropped, 0);
      m_busy = true;
      m_stalled = false;
      lock.unlock();
      m_room.notify_all();
      m_handler(batch, dropped);
      lock.lock();
      m_busy = false;
      m_idle.notify_all();
    }
  }

  const std::size_t m_capacity;
  const std::chrono::milliseconds m_maxWait;
  const std::size_t m_maxBatch;
  const std::chrono::milliseconds m_gather;
  const Handler m_handler;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::condition_variable m_room;
  std::deque<Item> m_items;
  std::size_t m_dropped = 0;
  bool m_busy = false;
  bool m_stalled = false;
  bool m_stop = false;
  bool m_waiting = false;  // the thread waits for work: a push wakes it
  bool m_flush = false;    // a Drain or the end waits: no gathering until the queue is empty
  std::thread m_thread;
};

}  // namespace lx
