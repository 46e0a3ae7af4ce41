// The thread that reads a bus connection. sdbus-c++'s own loop computes what it waits for before
// it sleeps and is not woken by a message queued on another thread: a call or reply larger than
// the socket's buffer then stays in the queue until something else happens on the connection.
// This loop is woken after a send that left part of its message queued (Sent) and recomputes its
// poll events each time, so the rest of a queued message goes out as soon as the socket has room.
// A send the socket took whole needs no wake-up: the loop would only go back to sleep, a switch
// of threads on every call. The loop sleeps at most a second, so that a reply time-out of a call
// sent while it slept is counted from its next wake-up at the latest; a call with a shorter
// time-out wakes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include <sdbus-c++/sdbus-c++.h>

namespace lx::bus {

class EventLoop {
 public:
  // `onLost` runs on the loop's thread when the connection fails.
  EventLoop(sdbus::IConnection& connection, std::function<void()> onLost);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Called after anything was sent on the connection from any thread; `replyTimeoutUs` is the
  // time-out of the reply the message waits for (0: none).
  void Sent(std::uint64_t replyTimeoutUs);
  // Leaves the loop and joins its thread (detaches it when called on it). Idempotent.
  void Stop();

 private:
  void Run();
  void Wake();

  sdbus::IConnection& m_connection;
  std::function<void()> m_onLost;
  int m_wakeFd = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace lx::bus
