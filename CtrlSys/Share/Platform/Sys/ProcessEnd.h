// Waiting for a process to end through a descriptor of the process (a pidfd): it becomes
// readable once the process has ended, whether or not it has been reaped yet, so that a wait
// with a time-out needs no polling. Shared by ChildProcess.h and Processes.h.
#pragma once

#include <sys/types.h>

#include <chrono>

namespace lx::sys {

// The descriptor of process `pid` (close-on-exec); -1 with errno set (ESRCH: no such process).
int OpenProcessEndFd(pid_t pid);

// Whether the process of `endFd` ended within `time`. Signals arriving meanwhile do not lengthen
// the wait.
bool AwaitProcessEndFd(int endFd, std::chrono::milliseconds time);

}  // namespace lx::sys
