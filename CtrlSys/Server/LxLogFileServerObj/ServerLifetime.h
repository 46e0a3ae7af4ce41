// When the log file server ends: it counts its live objects, and once the last one has gone and
// none has come back for the idle time, it stops taking new objects and calls its end action (the
// main loop's quit). A creation after that decision is refused, so no client is handed an object
// of a server that is going away; its next attempt starts a new server. A server told to end
// (the system's stop) ends as soon as no object is left, without the idle time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace lx::logserver {

class CServerLifetime {
 public:
  static constexpr std::chrono::milliseconds kIdleTime{1000};

  CServerLifetime(std::function<void()> onEnd, std::chrono::milliseconds idleTime = kIdleTime);
  ~CServerLifetime();
  CServerLifetime(const CServerLifetime&) = delete;
  CServerLifetime& operator=(const CServerLifetime&) = delete;

  // Counts a new object; false (and nothing counted) once the server has decided to end.
  bool ObjectCreated();
  void ObjectReleased();
  bool IsEnding() const;
  // Ends as soon as no object is left (at once when none is): objects still held are served
  // until they are released. Waits until the server has decided to end, `limit` at most; true
  // when it has.
  bool EndWhenUnused(std::chrono::milliseconds limit);

 private:
  void Monitor();
  bool ToldAndUnused() const { return m_endWhenUnused && m_objects == 0; }

  const std::function<void()> m_onEnd;
  const std::chrono::milliseconds m_idleTime;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  long m_objects = 0;
  std::uint64_t m_activity = 0;  // goes up with every creation and every last release
  bool m_idle = false;           // the count has fallen to 0 and the monitor has not yet looked
  bool m_ending = false;
  bool m_endWhenUnused = false;
  bool m_stop = false;
  std::thread m_monitor;
};

}  // namespace lx::logserver
