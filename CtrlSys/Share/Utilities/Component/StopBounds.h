// How long a component's own stop may take, by what it waits for on the way: the master's stop
// waits for each group of components longer than the longest of the group's own bounds, so that
// the next group is shut down only once the clients calling it have ended.
#pragma once

#include <chrono>

namespace lx {

// The panel server's wait for its panels' threads once all are told to stop (one bound for all).
inline constexpr std::chrono::milliseconds kPanelStopBound{5000};

// What a component's process may take, once its own stop has ended, to let go of the bus and end.
inline constexpr std::chrono::milliseconds kProcessEndAllowance{2000};

}  // namespace lx
