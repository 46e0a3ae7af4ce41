// A thread that keeps a controller side open: it opens it (retrying after a pause while that
// fails), runs what depends on it, and whenever a rebuild is asked for takes both down, pauses and
// starts over, until stopped.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace lx::sbus {

struct ReopeningSteps {
  std::function<bool()> open;     // the controller side; false to retry
  std::function<void()> up;       // after it opened (may be empty)
  std::function<void()> down;     // before it closes (may be empty)
  std::function<void()> close;
};

struct ReopeningTiming {
  std::uint32_t openRetryMs = 2439;
  std::uint32_t restartPauseMs = 3500;
};

class ReopeningLoop {
 public:
  ReopeningLoop(ReopeningSteps steps, ReopeningTiming timing);
  // Starts the thread (apart from construction, so that its owner holds the loop before any
  // rebuild can be asked of it).
  void Start();
  // Stops the loop and waits for it; what it brought up is taken down. Once stopped it stays
  // stopped; a rebuild asked for then does nothing.
  void Stop();
  ~ReopeningLoop();
  ReopeningLoop(const ReopeningLoop&) = delete;
  ReopeningLoop& operator=(const ReopeningLoop&) = delete;

  // A rebuild; one asked for while the side is not up is what the next opening does anyway.
  void AskRebuild();

 private:
  void Run();
  bool WaitFor(std::uint32_t ms, bool untilRebuild);  // false once stopping

  const ReopeningSteps m_steps;
  const ReopeningTiming m_timing;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_rebuild = false;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace lx::sbus
