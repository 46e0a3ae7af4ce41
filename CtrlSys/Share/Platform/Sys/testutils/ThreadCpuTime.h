// The CPU time of threads of this process, for tests that show a thread stays idle (one that
// waits instead of spinning) without reaching into the code that owns the thread.
#pragma once

#include <chrono>
#include <optional>
#include <set>

namespace lx::testing {

// The kernel's ids of this process's threads.
std::set<int> ThreadIds();
// The threads started since `before` was taken that still run: those of the code under test,
// and a sanitizer's own thread when the first thread of the process started in between.
std::set<int> ThreadsStartedSince(const std::set<int>& before);

// User and system time the threads have used so far together (to the kernel's clock tick,
// 10 ms here); nothing when one of them has ended or there are none.
std::optional<std::chrono::milliseconds> ThreadCpuTime(const std::set<int>& threads);

}  // namespace lx::testing
