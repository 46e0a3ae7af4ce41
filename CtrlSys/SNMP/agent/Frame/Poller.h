// The polling thread of a subagent: calls every registered source once per polling period, the
// calls spread evenly over the period, in registration-address order. A source that answers
// false is dropped. A change of the registered set restarts the walk from the first source.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace lx::snmp {

class PollingSource {
 public:
  virtual ~PollingSource() = default;
  // One poll; false asks the poller to drop this source.
  virtual bool Poll() = 0;
};

class Poller {
 public:
  static constexpr std::uint32_t kDefaultPeriodMs = 3500;

  Poller() = default;
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  // Starts the thread once; later calls do nothing.
  void Start();
  // Stops and joins the thread; a poll in progress finishes first.
  void Stop();
  void SetPeriod(std::uint32_t periodMs) { m_periodMs = periodMs; }
  std::uint32_t Period() const { return m_periodMs; }

  // Neither returns while the source is being polled, so a source may unregister and go.
  void Register(PollingSource* source);
  void Unregister(PollingSource* source);

  // The pause after each of `count` polls of one period: the period shared out, at least 1 ms
  // (more sources than milliseconds are polled 1 ms apart, not seconds apart).
  static std::uint32_t SliceMs(std::uint32_t periodMs, std::size_t count);

 private:
  void Run();
  // Waits `ms` or until stopped or the set changed; false when stopped.
  bool Pause(std::unique_lock<std::mutex>& lock, std::uint32_t ms);

  std::atomic<std::uint32_t> m_periodMs{kDefaultPeriodMs};
  std::mutex m_mutex;  // the set, the flags; held during a poll
  std::condition_variable m_wake;
  std::set<PollingSource*> m_sources;
  bool m_changed = false;
  bool m_running = false;
  std::thread m_thread;
};

}  // namespace lx::snmp
