#include "Platform/Sys/IdleThreads.h"

#include <algorithm>

namespace lx {

void IdleThreads::Wait(std::unique_lock<std::mutex>& lock, Waiter& self) {
  self.m_woken = false;
  m_idle.push_back(&self);
  self.m_wake.wait(lock, [&self] { return self.m_woken; });
}

bool IdleThreads::WaitUntil(std::unique_lock<std::mutex>& lock, Waiter& self,
                            std::chrono::steady_clock::time_point deadline) {
  self.m_woken = false;
  m_idle.push_back(&self);
  if (self.m_wake.wait_until(lock, deadline, [&self] { return self.m_woken; })) return true;
  m_idle.erase(std::find(m_idle.begin(), m_idle.end(), &self));
  return false;
}

IdleThreads::Waiter* IdleThreads::TakeOne() {
  if (m_idle.empty()) return nullptr;
  Waiter* waiter = m_idle.back();
  m_idle.pop_back();
  waiter->m_woken = true;
  return waiter;
}

std::vector<IdleThreads::Waiter*> IdleThreads::TakeAll() {
  std::vector<Waiter*> all;
  all.swap(m_idle);
  for (Waiter* w : all) w->m_woken = true;
  return all;
}

}  // namespace lx
