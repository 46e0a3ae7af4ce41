// ReconnectLoop: a thread that keeps a link open. It opens the link (trying again after a pause
// while that fails), brings up what depends on it, holds it up (checking it at an interval when
// the owner gives a check) until it is found lost or a rebuild is asked for, then takes both
// down, pauses and starts over, until stopped. Every wait goes through a clock, so that a test
// can hold time still and let it pass by steps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lx::extitf {

// How the loop waits: on its own condition, until `done()` holds or `delay` has passed (zero:
// until `done()` holds). Called with `lock` held, as a condition variable's wait is.
class ReconnectClock {
 public:
  virtual ~ReconnectClock() = default;
  virtual void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::chrono::milliseconds delay,
                    const std::function<bool()>& done) = 0;
};

// The steady clock of the system.
ReconnectClock& SteadyReconnectClock();

struct ReconnectSteps {
  std::function<bool()> open;   // the link; false to try again after `openRetry`
  std::function<void()> up;     // after it opened (may be empty)
  std::function<bool()> check;  // while up, at once and every `checkInterval`: false when the link
                                // is lost (may be empty: the link holds until a rebuild is asked)
  std::function<void()> down;   // before it closes (may be empty)
  std::function<void()> close;  // (may be empty)
};

struct ReconnectTiming {
  std::chrono::milliseconds openRetry{1000};
  std::chrono::milliseconds restartPause{0};
  std::chrono::milliseconds checkInterval{1000};
};

class ReconnectLoop {
 public:
  ReconnectLoop(ReconnectSteps steps, ReconnectTiming timing, ReconnectClock& clock = SteadyReconnectClock());
  // Starts the thread (apart from construction, so that its owner holds the loop before any step
  // can reach it).
  void Start();
  // Stops the loop and waits for it; what it brought up is taken down and closed. Once stopped it
  // stays stopped; a rebuild asked for then does nothing. Not from a step.
  void Stop();
  ~ReconnectLoop();
  ReconnectLoop(const ReconnectLoop&) = delete;
  ReconnectLoop& operator=(const ReconnectLoop&) = delete;

  // A rebuild of the link; one asked for while it is not up is what the next opening does anyway.
  void AskRebuild();
  // Ends the loop's present wait between openings or checks, so that the next one runs now: what
  // the link depends on has changed (the peer it opens to became reachable, the check would answer
  // otherwise). A pause of a step is not cut short; one asked for during a step ends the next wait.
  void Nudge();
  // For the steps, on the loop's thread: waits `delay` on the loop's clock; false once stopping.
  bool Pause(std::chrono::milliseconds delay);

 private:
  void Run();
  // Holds the link up until it is lost or a rebuild is asked for; false once stopping.
  bool HoldUp();
  // The pause after a failed opening, ended early by a nudge; false once stopping.
  bool RetryPause();

  const ReconnectSteps m_steps;
  const ReconnectTiming m_timing;
  ReconnectClock& m_clock;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_rebuild = false;
  bool m_nudged = false;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace lx::extitf
