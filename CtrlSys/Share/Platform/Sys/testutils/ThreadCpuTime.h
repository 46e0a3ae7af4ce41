// The CPU time of each thread of this process, for tests that show a thread stays idle (one that
// waits instead of spinning) without reaching into the code that owns the thread.
#pragma once

#include <chrono>
#include <optional>
#include <set>

namespace lx::testing {

// The kernel's ids of this process's threads.
std::set<int> ThreadIds();
// The one thread that has been started since `before` was taken (and still runs); nothing when
// there is none or more than one.
std::optional<int> ThreadStartedSince(const std::set<int>& before);

// User and system time the thread has used so far (to the kernel's clock tick, 10 ms here);
// nothing when there is no such thread.
std::optional<std::chrono::milliseconds> ThreadCpuTime(int threadId);

}  // namespace lx::testing
