// The relay of database-change notices: the notice returns while a reload runs, and the notices
// that come meanwhile make one more reload.
#include "Server/LxRtrServerCO/Partner/DatabaseChangeRelay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// A reload that blocks until released, counting the reloads begun.
class BlockingReload {
 public:
  void operator()() {
    std::unique_lock lock(m_lock);
    ++m_begun;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_released; });
  }
  void Release() {
    {
      std::lock_guard guard(m_lock);
      m_released = true;
    }
    m_changed.notify_all();
  }
  bool WaitForBegun(int count) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, 10s, [&] { return m_begun >= count; });
  }
  int Begun() {
    std::lock_guard guard(m_lock);
    return m_begun;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_begun = 0;
  bool m_released = false;
};

TEST(DatabaseChangeRelay, ANoticeReturnsWhileTheReloadRunsAndNoticesMeanwhileMakeOneMore) {
  BlockingReload reload;
  rtr_partner::CDatabaseChangeRelay relay([&] { reload(); });
  relay.Notify();
  ASSERT_TRUE(reload.WaitForBegun(1));
  // The reload blocks: these return all the same.
  relay.Notify();
  relay.Notify();
  relay.Notify();
  reload.Release();
  ASSERT_TRUE(reload.WaitForBegun(2));
  relay.Stop();
  EXPECT_EQ(reload.Begun(), 2);
  relay.Notify();  // after the stop: nothing
  EXPECT_EQ(reload.Begun(), 2);
}

}  // namespace
