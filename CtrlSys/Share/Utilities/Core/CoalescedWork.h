// CCoalescedWork: work that many notices ask for and one run serves (a reload after a change
// notice). The first notice starts a delay; notices until the run begins join it; a notice while
// the work runs asks for one more run after it. One thread, started by the first notice; nothing
// is queued but a flag, so a sender of notices in a loop costs one run per delay at most.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace lx {

class CCoalescedWork {
 public:
  CCoalescedWork(std::chrono::milliseconds delay, std::function<void()> work);
  ~CCoalescedWork();
  CCoalescedWork(const CCoalescedWork&) = delete;
  CCoalescedWork& operator=(const CCoalescedWork&) = delete;

  // Asks for a run; false once stopped.
  bool Request();
  // A run not begun is dropped; a running one is waited for (so not from the work itself).
  // Requests are refused from now on.
  void Stop();
  // Requests that joined a run already asked for.
  std::uint64_t Coalesced() const;

 private:
  void Serve();

  const std::chrono::milliseconds m_delay;
  const std::function<void()> m_work;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_requested = false;
  bool m_stopping = false;
  std::uint64_t m_coalesced = 0;
  std::thread m_thread;
};

}  // namespace lx
