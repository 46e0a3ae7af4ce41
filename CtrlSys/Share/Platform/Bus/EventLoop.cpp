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

EventLoop::EventLoop(sdbus::IConnection& connection, std::function<void()> onLost)
    : m_connection(connection), m_onLost(std::move(onLost)), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (m_wakeFd < 0) throw sdbus::Error("org.freedesktop.DBus.Error.NoMemory", "eventfd failed");
  m_thread = std::thread([this] { Run(); });
}

EventLoop::~EventLoop() {
  Stop();
  ::close(m_wakeFd);
}

void EventLoop::Wake() {
  const std::uint64_t one = 1;
  // A full counter already wakes the loop; nothing else can fail here.
  [[maybe_unused]] ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void EventLoop::Sent(std::uint64_t replyTimeoutUs) {
  const bool shortTimeout = replyTimeoutUs != 0 && replyTimeoutUs < std::uint64_t{kLongestSleepMs} * 1000;
  bool queued = true;
  try {
    queued = (m_connection.getEventLoopPollData().events & POLLOUT) != 0;
  } catch (const sdbus::Error&) {
    // A failed connection: the loop finds out when it wakes.
  }
  if (shortTimeout || queued) Wake();
}

void EventLoop::Stop() {
  if (m_stop.exchange(true)) return;
  Wake();
  if (!m_thread.joinable()) return;
  if (m_thread.get_id() == std::this_thread::get_id()) {
    m_thread.detach();
  } else {
    m_thread.join();
  }
}

void EventLoop::Run() {
  try {
    while (!m_stop) {
      while (m_connection.processPendingRequest()) {
        if (m_stop) return;
      }
      // Read after processing: a send from now on that needs the loop writes the wake-up, so the
      // poll below sees it.
      const auto data = m_connection.getEventLoopPollData();
      pollfd fds[2] = {{data.fd, data.events, 0}, {m_wakeFd, POLLIN, 0}};
      const int timeout = data.getPollTimeout();
      const int sleep = timeout < 0 || timeout > kLongestSleepMs ? kLongestSleepMs : timeout;
      if (::poll(fds, 2, sleep) < 0 && errno != EINTR) {
        throw sdbus::Error("org.freedesktop.DBus.Error.Disconnected", "poll failed");
      }
      if (fds[1].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(m_wakeFd, &count, sizeof count);
      }
    }
  } catch (const sdbus::Error&) {
    if (!m_stop) m_onLost();
  }
}

}  // namespace lx::bus
