// WaitFor: polls `pred` until it holds, for at most 10 s of clock time. The client's threads and
// the scripted server run at the host's pace, which under load can be seconds behind the test.
#pragma once

#include <chrono>
#include <thread>

namespace lx::eecp::testing {

template <class Pred>
bool WaitFor(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

}  // namespace lx::eecp::testing
