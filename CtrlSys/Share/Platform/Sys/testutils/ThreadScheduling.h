// Where and when threads of this process run, for tests that show a thread is woken without
// having to wait again, or a caller never waits: threads kept on one processor, their state,
// and the voluntary switches (sleeps) of the calling thread.
#pragma once

#include <chrono>
#include <sched.h>

namespace lx::testing {

// The times the calling thread has given up its processor to wait so far.
long VoluntarySwitchesOfThisThread();

// Whether the thread sleeps (waits for something) within the bound.
bool WaitUntilAsleep(int threadId, std::chrono::milliseconds bound = std::chrono::seconds(10));

// Keeps the calling thread on the processor it runs on until the end of the scope (then it may
// run anywhere it could before). Threads put beside it stay there for their lives.
class OnOneProcessor {
 public:
  OnOneProcessor();
  ~OnOneProcessor();
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;

  // Puts the calling thread on the same processor.
  void Join() const;
  // Puts the thread on the same processor at the lowest priority, so that, woken, it runs only
  // once the others there wait or are done: whoever woke it is never preempted by it.
  void AddBelow(int threadId) const;

 private:
  cpu_set_t m_before{};
  cpu_set_t m_one{};
};

}  // namespace lx::testing
