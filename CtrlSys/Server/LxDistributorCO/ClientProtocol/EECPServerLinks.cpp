#include "EECPServerLinks.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/Log/LogFileManager2.h"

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
  // The links that keep a change notice, and when the relay thread sends them again.
  std::vector<CEECPServerLink*> retrying;
  std::chrono::steady_clock::time_point nextRetry;
  bool inRetryRound = false;
  std::condition_variable retryRoundDone;
  std::thread thread;
  bool stopping = false;
};

RelayQueue& Queue() {
  static RelayQueue queue;
  return queue;
}

// The code of a relayed message (word 3, in network order).
std::uint32_t NoticeCode(std::span<const std::uint8_t> notice) {
  std::uint32_t code = 0;
  for (std::size_t i = 12; i < 16 && i < notice.size(); ++i) code = code << 8 | notice[i];
  return code;
}

// Sends the kept change notices again; the links that still keep one ask for the next round. A
// link is not let go of during a round (its destructor waits for the round's end).
void RetryChangeNotices(RelayQueue& queue, std::unique_lock<std::mutex>& guard) {
  const std::vector<CEECPServerLink*> links = std::move(queue.retrying);
  queue.retrying.clear();
  queue.inRetryRound = true;
  guard.unlock();
  for (CEECPServerLink* link : links) link->RetryChangeNotices();
  guard.lock();
  queue.inRetryRound = false;
  queue.retryRoundDone.notify_all();
}

void RunQueue() {
  RelayQueue& queue = Queue();
  std::unique_lock guard(queue.lock);
  for (;;) {
    const auto ready = [&] { return queue.stopping || !queue.queued.empty(); };
    if (queue.retrying.empty()) queue.work.wait(guard, ready);
    else queue.work.wait_until(guard, queue.nextRetry, ready);
    if (queue.stopping) return;
    if (!queue.retrying.empty() && std::chrono::steady_clock::now() >= queue.nextRetry) {
      RetryChangeNotices(queue, guard);
      continue;
    }
    if (queue.queued.empty()) continue;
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

// Has the relay thread send `link`'s kept change notice again after the retry interval.
void RetryChangeNoticesLater(CEECPServerLink* link) {
  RelayQueue& queue = Queue();
  std::lock_guard guard(queue.lock);
  if (queue.stopping || std::find(queue.retrying.begin(), queue.retrying.end(), link) != queue.retrying.end()) return;
  if (!queue.thread.joinable()) queue.thread = std::thread(RunQueue);
  if (queue.retrying.empty()) queue.nextRetry = std::chrono::steady_clock::now() + kChangeNoticeRetryInterval;
  queue.retrying.push_back(link);
  queue.work.notify_one();
}

}  // namespace

// The relay queue is made first so that it outlives every link, which leaves its retries.
CEECPServerLink::CEECPServerLink(std::uint16_t port, const char* name) : m_port(port), m_name(name) { Queue(); }

CEECPServerLink::~CEECPServerLink() {
  RelayQueue& queue = Queue();
  std::unique_lock guard(queue.lock);
  queue.retryRoundDone.wait(guard, [&] { return !queue.inRetryRound; });
  std::erase(queue.retrying, this);
}

CEECPServerLink& CEECPServerLink::PanelServer() {
  static CEECPServerLink link(kPanelServerPort, "panel server");
  return link;
}

CEECPServerLink& CEECPServerLink::RouterServer() {
  static CEECPServerLink link(kRouterServerPort, "router server");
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
  return RelayLocked(message, expectedCode);
}

CEECPServerLink::Outcome CEECPServerLink::RelayChangeNotice(std::span<const std::uint8_t> notice, CLogFileManager2* log) {
  std::lock_guard guard(m_lock);
  m_noticeLog = log;
  Outcome outcome = RelayLocked(notice, lx::lxep::kAckReply);
  TrackChangeNotice(notice, outcome.answered);
  return outcome;
}

bool CEECPServerLink::RetryChangeNotices() {
  std::lock_guard guard(m_lock);
  const std::vector<std::vector<std::uint8_t>> kept = m_keptNotices;
  for (const std::vector<std::uint8_t>& notice : kept) TrackChangeNotice(notice, RelayLocked(notice, lx::lxep::kAckReply).answered);
  return m_keptNotices.empty();
}

void CEECPServerLink::TrackChangeNotice(std::span<const std::uint8_t> notice, bool delivered) {
  const bool wasKeeping = !m_keptNotices.empty();
  std::erase_if(m_keptNotices, [&](const std::vector<std::uint8_t>& kept) { return NoticeCode(kept) == NoticeCode(notice); });
  const auto log = [this](LxLocalLogMode level, const std::string& text) {
    if (m_noticeLog) m_noticeLog->Log(level, "The " + std::string(m_name) + text);
  };
  if (delivered) {
    if (wasKeeping && m_keptNotices.empty()) log(llmLxSystemEvents, " took the change notices it had missed.");
    return;
  }
  if (!wasKeeping) {
    log(llmLxErrors, " did not take a change notice; it is sent again every " +
                         std::to_string(kChangeNoticeRetryInterval.count()) + " ms until it does.");
  }
  m_keptNotices.emplace_back(notice.begin(), notice.end());
  RetryChangeNoticesLater(this);
}

CEECPServerLink::Outcome CEECPServerLink::RelayLocked(std::span<const std::uint8_t> message,
                                                      std::uint32_t expectedCode) {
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
