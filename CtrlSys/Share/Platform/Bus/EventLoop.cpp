#include "Platform/Bus/EventLoop.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lx::bus {

namespace {
constexpr int kLongestSleepMs = 1000;
}

// What the thread in the reading role has read for itself.
struct EventLoop::Reading {
  const EventLoop* loop;
  Wait wait;  // what the reader sleeps on next
  std::function<void()> taken;
  std::vector<std::function<void()>> afterRead;
};

thread_local EventLoop::Reading* EventLoop::s_reading = nullptr;

EventLoop::EventLoop(sdbus::IConnection& connection, WorkerPool& pool, std::function<void()> onLost)
    : m_connection(connection),
      m_pool(pool),
      m_onLost(std::move(onLost)),
      m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (m_wakeFd < 0) throw sdbus::Error("org.freedesktop.DBus.Error.NoMemory", "eventfd failed");
}

void EventLoop::Start() { PostRead(Wait{-1, 0, 0}); }

void EventLoop::PostRead(Wait wait) {
  ++m_readsInFlight;
  if (!m_pool.Post([this, wait] { Read(wait); })) --m_readsInFlight;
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
  if (s_reading == nullptr || s_reading->loop != this || s_reading->taken) return false;
  s_reading->taken = std::move(task);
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
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  Wake();
  std::unique_lock lock(m_mutex);
  m_readerLeft.wait(lock, [this] { return !m_reading; });
}

void EventLoop::Read(Wait wait) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stop) {
      --m_readsInFlight;
      return;
    }
    m_reading = true;
  }
  Reading reading{this, wait, {}, {}};
  s_reading = &reading;
  const bool connected = ReadUntilTaken(reading);
  s_reading = nullptr;
  bool handOn = false;
  {
    std::lock_guard lock(m_mutex);
    m_reading = false;
    handOn = connected && !m_stop;
  }
  m_readerLeft.notify_all();
  // The next reader wakes while the call below runs, and sleeps before it takes the connection's
  // lock, which this call needs for its reply. Refused by a stopped pool: nothing is left to read
  // for.
  if (handOn) PostRead(reading.wait);
  if (!connected) m_onLost();
  if (reading.taken) reading.taken();
  reading.taken = nullptr;  // what the call kept goes before the read counts as ended
  --m_readsInFlight;        // the last use of the loop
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

bool EventLoop::ReadUntilTaken(Reading& reading) {
  try {
    while (!m_stop) {
      Sleep(reading.wait);
      while (!m_stop && !reading.taken && m_connection.processPendingRequest()) {
        RunAfterRead(reading);
      }
      // Read after processing: a send from now on that needs the reader writes the wake-up, so
      // the next sleep, this thread's or the next reader's, sees it. A message read but not yet
      // processed makes it a sleep of no time.
      reading.wait = NextWait();
      if (reading.taken) return true;
    }
    return true;
  } catch (const sdbus::Error&) {
    RunAfterRead(reading);
    return m_stop;  // a failure while stopping is no loss of the connection
  }
}

}  // namespace lx::bus
