// A bounded queue served by one background thread, so that producers never wait on the work
// (a slow disk, a slow peer). When the queue is full the oldest item is dropped and counted;
// the handler learns the count with the next batch.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace lx {

template <class Item>
class BackgroundQueue {
 public:
  // Handles one batch in order; `dropped` items were lost before it since the last batch.
  using Handler = std::function<void(std::deque<Item>& batch, std::size_t dropped)>;

  BackgroundQueue(std::size_t capacity, Handler handler) : m_capacity(capacity), m_handler(std::move(handler)) {}
  ~BackgroundQueue() {
    {
      std::unique_lock lock(m_mutex);
      m_idle.wait(lock, [&] { return m_items.empty() && !m_busy; });
      m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }
  BackgroundQueue(const BackgroundQueue&) = delete;
  BackgroundQueue& operator=(const BackgroundQueue&) = delete;

  // Never blocks on the handler.
  void Push(Item item) {
    {
      std::lock_guard lock(m_mutex);
      if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
      if (m_items.size() >= m_capacity) {
        m_items.pop_front();
        ++m_dropped;
      }
      m_items.push_back(std::move(item));
    }
    m_wake.notify_one();
  }

  // Waits until everything pushed so far has been handled. Must not be called by the handler.
  void Drain() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_items.empty() && !m_busy; });
  }

 private:
  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return m_stop || !m_items.empty(); });
      if (m_items.empty()) return;  // stopping, nothing left
      std::deque<Item> batch;
      batch.swap(m_items);
      const std::size_t dropped = std::exchange(m_dropped, 0);
      m_busy = true;
      lock.unlock();
      m_handler(batch, dropped);
      lock.lock();
      m_busy = false;
      m_idle.notify_all();
    }
  }

  const std::size_t m_capacity;
  const Handler m_handler;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<Item> m_items;
  std::size_t m_dropped = 0;
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace lx
