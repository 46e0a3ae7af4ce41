// Signals taken as requests to this process instead of as its end: blocked, so that their
// default action never runs, and waited for where the program is ready to act on them.
#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>
#include <vector>

namespace lx {

class SignalSet {
 public:
  SignalSet(std::initializer_list<int> signals) : m_signals(signals) {}

  // In the calling thread and every thread it starts afterwards (threads inherit the mask).
  void Block() const;
  void Unblock() const;
  // The signal of the set that arrived within `time` (without a limit when nullopt), or 0 when
  // none did or the wait was interrupted.
  int Wait(std::optional<std::chrono::milliseconds> time) const;

 private:
  std::vector<int> m_signals;
};

}  // namespace lx
