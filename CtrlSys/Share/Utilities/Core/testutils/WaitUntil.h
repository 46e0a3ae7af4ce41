// WaitUntil: polls `done` until it holds, for at most `limit` of clock time (10 s unless said),
// and says whether it holds. For a test waiting on threads or processes of the code under test, which a loaded host
// can run seconds behind it.
#pragma once

#include <chrono>
#include <thread>

namespace lx::testing {

template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace lx::testing
