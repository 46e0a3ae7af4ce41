#include "RequestWorkers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace lx::extitf {

struct RequestWorkers::Shared {
  std::mutex lock;  // every queue's tasks and the ready list
  std::condition_variable ready;
  std::condition_variable finished;  // a task has finished
  std::deque<std::shared_ptr<Queue::State>> readyQueues;  // each at most once, not while it runs
  bool stopping = false;
};

struct RequestWorkers::Queue::State {
  std::shared_ptr<Shared> shared;
  std::size_t limit = 0;
  std::deque<std::function<void()>> tasks;
  bool scheduled = false;  // in the ready list or under way on a worker
  bool running = false;
  bool closed = false;
};

bool RequestWorkers::Queue::Post(std::function<void()> task) {
  Shared& shared = *m_state->shared;
  {
    const std::lock_guard held(shared.lock);
    if (m_state->closed || shared.stopping || m_state->tasks.size() >= m_state->limit) return false;
    m_state->tasks.push_back(std::move(task));
    if (m_state->scheduled) return true;
    m_state->scheduled = true;
    shared.readyQueues.push_back(m_state);
  }
  shared.ready.notify_one();
  return true;
}

void RequestWorkers::Queue::Close() {
  std::deque<std::function<void()>> dropped;  // destroyed outside the lock
  const std::lock_guard held(m_state->shared->lock);
  m_state->closed = true;
  dropped.swap(m_state->tasks);
}

void RequestWorkers::Queue::CloseAndWait() {
  Close();
  std::unique_lock held(m_state->shared->lock);
  m_state->shared->finished.wait(held, [this] { return !m_state->running; });
}

std::size_t RequestWorkers::Queue::Pending() const {
  const std::lock_guard held(m_state->shared->lock);
  return m_state->tasks.size() + (m_state->running ? 1 : 0);
}

RequestWorkers::RequestWorkers(std::size_t threads) : m_shared(std::make_shared<Shared>()) {
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) m_threads.emplace_back([this] { Run(); });
}

RequestWorkers::~RequestWorkers() { Stop(); }

RequestWorkers::Queue RequestWorkers::MakeQueue(std::size_t limit) {
  auto state = std::make_shared<Queue::State>();
  state->shared = m_shared;
  state->limit = limit;
  return Queue(std::move(state));
}

void RequestWorkers::Stop() {
  std::deque<std::shared_ptr<Queue::State>> dropped;
  {
    const std::lock_guard held(m_shared->lock);
    m_shared->stopping = true;
    dropped.swap(m_shared->readyQueues);
  }
  m_shared->ready.notify_all();
  for (std::thread& thread : m_threads) thread.join();
  m_threads.clear();
  for (const auto& queue : dropped) queue->tasks.clear();  // no worker is left to touch them
}

void RequestWorkers::Run() {
  Shared& shared = *m_shared;
  std::unique_lock held(shared.lock);
  for (;;) {
    shared.ready.wait(held, [&] { return shared.stopping || !shared.readyQueues.empty(); });
    if (shared.stopping) return;
    const std::shared_ptr<Queue::State> queue = std::move(shared.readyQueues.front());
    shared.readyQueues.pop_front();
    if (queue->tasks.empty()) {
      queue->scheduled = false;
      continue;
    }
    std::function<void()> task = std::move(queue->tasks.front());
    queue->tasks.pop_front();
    queue->running = true;
    held.unlock();
    task();
    task = nullptr;  // what it holds goes before the next one runs
    held.lock();
    queue->running = false;
    shared.finished.notify_all();
    // One task a turn, so that a busy peer takes its turn with the others.
    if (!queue->tasks.empty() && !shared.stopping) {
      shared.readyQueues.push_back(queue);
    } else {
      queue->scheduled = false;
    }
  }
}

}  // namespace lx::extitf
