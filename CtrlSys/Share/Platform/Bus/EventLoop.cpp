#include "Platform/Bus/EventLoop.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace lx::bus {

namespace {
constexpr int kLongestSleepMs = 1000;
}

// What a thread reading has read for itself.
struct EventLoop::Reading {
  Reading(const EventLoop* of, bool takes) : loop(of), mayTake(takes) {}
  const EventLoop* loop;
  bool mayTake;  // a worker's read takes the first incoming call; a caller's read takes none
  Wait wait{-1, 0, 0};  // what the reader sleeps on next
  std::function<void()> taken;
  std::vector<std::function<void()>> afterRead;
};

thread_local EventLoop::Reading* EventLoop::s_reading = nullptr;
thread_local const EventLoop::Reading* EventLoop::s_running = nullptr;

EventLoop::EventLoop(sdbus::IConnection& connection, WorkerPool& pool, std::function<void()> onLost)
    : m_connection(connection),
      m_pool(pool),
      m_onLost(std::move(onLost)),
      m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (m_wakeFd < 0) throw sdbus::Error("org.freedesktop.DBus.Error.NoMemory", "eventfd failed");
}

void EventLoop::Start() {
  m_watch = std::thread([this] { Watch(); });
  PostRead();
}

void EventLoop::PostRead() {
  ++m_readsInFlight;
  if (!m_pool.Post([this] { Read(); })) --m_readsInFlight;
}

EventLoop::~EventLoop() {
  Stop();
  ::close(m_wakeFd);
}

void EventLoop::Wake() {
  const std::uint64_t one = 1;
  // A full counter already wakes the reader; nothing else can fail here.
  [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

bool EventLoop::TakeWhileReading(std::function<void()>& task) {
  Reading* reading = s_reading;
  if (reading == nullptr || reading->loop != this || !reading->mayTake || reading->taken) return false;
  reading->taken = std::move(task);
  return true;
}

void EventLoop::AfterRead(std::function<void()> task) {
  if (s_reading == nullptr) {
    task();
    return;
  }
  s_reading->afterRead.push_back(std::move(task));
}

void EventLoop::RunAfterRead(Reading& reading) {
  // A task may add more (a completion that sends the next call): taken until none is left.
  while (!reading.afterRead.empty()) {
    std::vector<std::function<void()>> tasks;
    tasks.swap(reading.afterRead);
    for (auto& task : tasks) task();
  }
}

Posted EventLoop::RunIncomingCall(std::function<void()> task) {
  return TakeWhileReading(task) ? Posted::kQueued : m_pool.PostCall(std::move(task));
}

bool EventLoop::RunIncoming(std::function<void()> task) {
  return TakeWhileReading(task) || m_pool.Post(std::move(task));
}

void EventLoop::Sent(std::uint64_t replyTimeoutUs) {
  const bool shortTimeout = replyTimeoutUs != 0 && replyTimeoutUs < std::uint64_t{kLongestSleepMs} * 1000;
  bool queued = true;
  try {
    queued = (m_connection.getEventLoopPollData().events & POLLOUT) != 0;
  } catch (const sdbus::Error&) {
    // A failed connection: the reader finds out when it wakes.
  }
  if (shortTimeout || queued) Wake();
}

void EventLoop::Stop() {
  std::thread watch;
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    watch.swap(m_watch);
  }
  m_watchWake.notify_all();
  Wake();
  {
    std::unique_lock lock(m_mutex);
    m_readerLeft.wait(lock, [this] { return m_role != Role::kReading; });
  }
  if (watch.joinable()) watch.join();
}

void EventLoop::Read() {
  Reading reading{this, true};
  {
    std::lock_guard lock(m_mutex);
    if (m_stop || m_role == Role::kEnded) {
      --m_readsInFlight;
      return;
    }
    m_role = Role::kReading;
    reading.wait = m_wait;
  }
  for (;;) {
    const bool connected = ReadFor(reading, [&reading] { return reading.taken != nullptr; });
    if (!EndWorkerRead(reading, connected)) break;
    const Reading* const outer = std::exchange(s_running, &reading);
    reading.taken();
    s_running = outer;
    reading.taken = nullptr;  // what the call kept goes before the role is looked at again
    if (!TakeBack(reading)) break;
  }
  --m_readsInFlight;  // the last use of the loop
}

bool EventLoop::EndWorkerRead(Reading& reading, bool connected) {
  bool handOn = false;
  bool wakeWatch = false;
  {
    std::lock_guard lock(m_mutex);
    m_wait = reading.wait;
    if (!connected || m_stop) {
      m_role = Role::kEnded;
    } else if (reading.wait.timeoutMs == 0) {
      // More was read already, or a time-out is due: the next reader starts at once.
      m_role = Role::kPosted;
      handOn = true;
    } else {
      wakeWatch = FreeLocked(reading);
    }
  }
  m_readerLeft.notify_all();
  if (wakeWatch) m_watchWake.notify_one();
  // The next reader wakes while the call runs, and sleeps before it takes the connection's lock,
  // which the call needs for its reply. Refused by a stopped pool: nothing is left to read for.
  if (handOn) PostRead();
  if (!connected) m_onLost();
  return reading.taken != nullptr;
}

bool EventLoop::FreeLocked(const Reading& runner) {
  m_role = Role::kRunning;
  m_runner = &runner;
  m_runSince = Clock::now();
  m_ranSinceWatch = true;
  return m_watchParked;
}

bool EventLoop::TakeBack(Reading& reading) {
  std::lock_guard lock(m_mutex);
  if (m_runner != &reading) return false;
  m_runner = nullptr;
  if (m_stop) {
    m_role = Role::kEnded;
    return false;
  }
  // Taken by a caller that reads for its reply: it hands the role to the pool when it is done.
  if (m_role != Role::kRunning) return false;
  m_role = Role::kReading;
  reading.wait = m_wait;
  return true;
}

void EventLoop::ReadUntil(const std::function<bool()>& arrived) {
  // The common case, another thread reading, without the lock.
  if (m_role.load(std::memory_order_relaxed) != Role::kRunning) return;
  Reading reading{this, false};
  {
    std::lock_guard lock(m_mutex);
    if (m_role != Role::kRunning || m_stop) return;
    m_role = Role::kReading;
    reading.wait = m_wait;
    ++m_readsInFlight;
  }
  const bool connected = ReadFor(reading, arrived);
  bool handOn = false;
  bool wakeWatch = false;
  {
    std::lock_guard lock(m_mutex);
    m_wait = reading.wait;
    if (!connected || m_stop) {
      m_role = Role::kEnded;
    } else if (m_runner != nullptr && m_runner == s_running) {
      // A nested call of the call running here: free again while that call goes on, watched
      // from now on (the watch may have gone to sleep during a long wait).
      wakeWatch = FreeLocked(*m_runner);
    } else {
      // The call of another thread may itself wait for a reply by now: an idle worker reads on,
      // and that call's worker goes back to the pool when it ends.
      m_runner = nullptr;
      m_role = Role::kPosted;
      handOn = true;
    }
  }
  m_readerLeft.notify_all();
  if (wakeWatch) m_watchWake.notify_one();
  if (handOn) PostRead();
  if (!connected) m_onLost();
  --m_readsInFlight;
}

void EventLoop::FinishRead(Reading& reading) {
  if (reading.mayTake) {
    RunAfterRead(reading);
    return;
  }
  if (reading.afterRead.empty()) return;
  auto tasks = std::make_shared<std::vector<std::function<void()>>>();
  tasks->swap(reading.afterRead);
  const auto runAll = [tasks] {
    for (auto& task : *tasks) task();
  };
  // A stopped pool runs nothing more: the completions are due all the same.
  if (!m_pool.Post(runAll)) runAll();
}

void EventLoop::Watch() {
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    if (m_role == Role::kRunning) {
      const Clock::time_point due = m_runSince + kHandOnAfter;
      if (Clock::now() < due) {
        m_watchWake.wait_until(lock, due);
        continue;
      }
      m_role = Role::kPosted;
      m_runner = nullptr;  // its worker goes back to the pool when the call ends
      lock.unlock();
      PostRead();
      lock.lock();
    } else if (std::exchange(m_ranSinceWatch, false)) {
      // Calls come and go: looked at again in a while, without a wake-up for each.
      m_watchWake.wait_for(lock, kHandOnAfter);
    } else {
      m_watchParked = true;
      m_watchWake.wait(lock, [this] { return m_stop || m_role == Role::kRunning; });
      m_watchParked = false;
    }
  }
}

EventLoop::Wait EventLoop::NextWait() const {
  const auto data = m_connection.getEventLoopPollData();
  const int timeout = data.getPollTimeout();
  return {data.fd, data.events, timeout < 0 || timeout > kLongestSleepMs ? kLongestSleepMs : timeout};
}

void EventLoop::Sleep(const Wait& wait) {
  pollfd fds[2] = {{wait.fd, wait.events, 0}, {m_wakeFd, POLLIN, 0}};
  if (::poll(fds, 2, wait.timeoutMs) < 0 && errno != EINTR) {
    throw sdbus::Error("org.freedesktop.DBus.Error.Disconnected", "poll failed");
  }
  if (fds[1].revents & POLLIN) {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(m_wakeFd, &count, sizeof count);
  }
}

bool EventLoop::ReadFor(Reading& reading, const std::function<bool()>& done) {
  Reading* const outer = s_reading;
  s_reading = &reading;
  bool connected = true;
  try {
    while (!m_stop && !done()) {
      Sleep(reading.wait);
      while (!m_stop && !done() && m_connection.processPendingRequest()) {
        FinishRead(reading);
      }
      // Read after processing: a send from now on that needs the reader writes the wake-up, so
      // the next sleep, this thread's or the next reader's, sees it. A message read but not yet
      // processed makes it a sleep of no time.
      reading.wait = NextWait();
    }
  } catch (const sdbus::Error&) {
    FinishRead(reading);
    connected = m_stop;  // a failure while stopping is no loss of the connection
  }
  s_reading = outer;
  return connected;
}

}  // namespace lx::bus
