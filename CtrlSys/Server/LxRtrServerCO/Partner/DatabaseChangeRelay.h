// Database-change notices arrive on the router server's port, whose one worker serves every
// connection: the reload they ask for runs on a thread of the relay's own, so the port answers
// the other requests meanwhile. Notices that come while a reload runs make one more reload.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace rtr_partner {

class CDatabaseChangeRelay {
 public:
  explicit CDatabaseChangeRelay(std::function<void()> reload);
  ~CDatabaseChangeRelay();
  CDatabaseChangeRelay(const CDatabaseChangeRelay&) = delete;
  CDatabaseChangeRelay& operator=(const CDatabaseChangeRelay&) = delete;

  // Asks for a reload and returns at once.
  void Notify();
  // Waits for a reload under way; notices not yet begun are dropped. Notify does nothing after.
  void Stop();

 private:
  void Run();

  const std::function<void()> m_reload;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_wanted = false;
  bool m_stopping = false;
  std::thread m_thread;  // last: it runs on the members above
};

}  // namespace rtr_partner
