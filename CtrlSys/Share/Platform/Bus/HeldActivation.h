// The creation requests that may have the bus start a program, seen from a stop that holds the
// programs' activation: each holds a shared lock on a file of the account's owner-only folder
// until it has its answer, so that the stop can wait for those that read the hold too early.
// Internal to the bus layer (Bus.h has the hold itself).
#pragma once

namespace lx::bus {

// Taken before a creation request reads whether its program is held, kept while the request may
// start the program. Nothing is held where the lock cannot be had at once: a hold is then being
// made, and its list is written before it waits, so this request reads it and starts nothing.
class StartUnderWay {
 public:
  StartUnderWay();
  ~StartUnderWay() { Release(); }
  StartUnderWay(const StartUnderWay&) = delete;
  StartUnderWay& operator=(const StartUnderWay&) = delete;

  // The request starts nothing (its program is held): a hold need not wait for it.
  void Release();

 private:
  int m_fd = -1;
};

}  // namespace lx::bus
