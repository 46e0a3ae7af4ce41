/*
 * Builds a kernel signal set from the stored numbers on each call, then blocks, unblocks or
 * synchronously collects those signals. Block must come before Wait, since an unblocked signal may
 * run its handler or default action instead.
 */
#include "Platform/Sys/Signals.h"

#include <pthread.h>
#include <signal.h>

namespace lx {

namespace {

sigset_t SetOf(const std::vector<int>& signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : signals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void SignalSet::Block() const {
  const sigset_t set = SetOf(m_signals);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void SignalSet::Unblock() const {
  const sigset_t set = SetOf(m_signals);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int SignalSet::Wait(std::optional<std::chrono::milliseconds> time) const {
  const sigset_t set = SetOf(m_signals);
  int signal = 0;
  if (time) {
    // 1500 ms becomes 1 s and 500000000 ns, because tv_nsec must stay below one second.
    const timespec timeout{static_cast<time_t>(time->count() / 1000), static_cast<long>(time->count() % 1000) * 1000000};
    signal = ::sigtimedwait(&set, nullptr, &timeout);
  } else {
    signal = ::sigwaitinfo(&set, nullptr);
  }
  return signal > 0 ? signal : 0;
}

}  // namespace lx
