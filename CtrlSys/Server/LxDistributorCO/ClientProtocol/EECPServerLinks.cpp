#include "EECPServerLinks.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "Utilities/Comm/LxepFrame.h"

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::uint32_t kTimeoutMs = 500;
constexpr int kRetries = 3;
constexpr std::uint32_t kRetryDelayMs = 10;

void RunQueue();

// The relay thread ends with the program at the latest: one still running at exit is stopped.
struct RelayQueue {
  ~RelayQueue() { Stop(); }
  void Stop() {
    {
      std::lock_guard guard(lock);
      stopping = true;
      queued.clear();
    }
    work.notify_all();
    if (thread.joinable()) thread.join();
  }

  std::mutex lock;
  std::condition_variable work;
  std::deque<std::function<void()>> queued;
  std::thread thread;
  bool stopping = false;
};

RelayQueue& Queue() {
  static RelayQueue queue;
  return queue;
}

void RunQueue() {
  RelayQueue& queue = Queue();
  std::unique_lock guard(queue.lock);
  for (;;) {
    queue.work.wait(guard, [&] { return queue.stopping || !queue.queued.empty(); });
    if (queue.queued.empty()) return;
    auto next = std::move(queue.queued.front());
    queue.queued.pop_front();
    guard.unlock();
    try {
      next();
    } catch (...) {
      // A relay that throws answers nothing more; the next one runs.
    }
    guard.lock();
  }
}

}  // namespace

CEECPServerLink& CEECPServerLink::PanelServer() {
  static CEECPServerLink link(kPanelServerPort);
  return link;
}

CEECPServerLink& CEECPServerLink::RouterServer() {
  static CEECPServerLink link(kRouterServerPort);
  return link;
}

bool CEECPServerLink::EnsureOpen() {
  if (!m_link.IsOpen()) {
    try {
      if (m_link.OpenTcp(m_port, lx::lxep::HostToNet(kLoopback), 0)) m_link.SetConnected(true);
    } catch (...) {
      // Unreachable: the relay fails.
    }
  }
  return m_link.GetConnected() && m_link.IsOpen();
}

CEECPServerLink::Outcome CEECPServerLink::Relay(std::span<const std::uint8_t> message, std::uint32_t expectedCode) {
  std::lock_guard guard(m_lock);
  Outcome outcome;
  if (!EnsureOpen()) return outcome;
  outcome.reached = true;
  std::vector<std::uint32_t> request(message.size() / 4);
  std::memcpy(request.data(), message.data(), request.size() * 4);  // stays in network order
  std::vector<std::uint32_t> reply;
  CEnetConnLxepStatus status;
  try {
    outcome.answered = m_link.Transact(request, expectedCode, reply, status, kTimeoutMs, kRetries, kRetryDelayMs);
  } catch (...) {
    outcome.answered = false;
  }
  if (outcome.answered) {
    // The first five words came back in host order; the rest is as received. Texts may leave
    // the reply short of a whole last word: it is passed on to its exact length.
    const std::size_t length = reply.size() > 2 ? reply[2] : 0;
    for (std::size_t i = 0; i < reply.size() && i < 5; ++i) reply[i] = lx::lxep::HostToNet(reply[i]);
    outcome.reply.resize(reply.size() * 4);
    std::memcpy(outcome.reply.data(), reply.data(), outcome.reply.size());
    outcome.reply.resize(std::min(outcome.reply.size(), length));
  } else if (status.m_status == lx::lxep::kStatusErrorReply || status.m_status == lx::lxep::kStatusBusy) {
    outcome.errorValue = static_cast<std::uint32_t>(status.m_errorId);
  }
  return outcome;
}

bool RunRelayed(std::function<void()> work) {
  RelayQueue& queue = Queue();
  std::lock_guard guard(queue.lock);
  if (queue.stopping || queue.queued.size() >= kMaxQueuedRelays) return false;
  queue.queued.push_back(std::move(work));
  if (!queue.thread.joinable()) queue.thread = std::thread(RunQueue);
  queue.work.notify_one();
  return true;
}

void StopRelays() { Queue().Stop(); }
