// WaitUntil: polls `done` until it holds, for at most 10 s of clock time. The agent's actions and
// polls run on threads of their own, which a loaded host can run seconds behind the test.
#pragma once

#include <chrono>
#include <thread>

namespace lx::agent::testing {

template <class Done>
void WaitUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace lx::agent::testing
