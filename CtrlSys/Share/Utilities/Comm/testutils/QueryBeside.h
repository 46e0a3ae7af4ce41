// Runs a status query in a loop on a thread of its own while the caller works on the same link,
// as the router server's status queries run beside a control point's background thread.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace lx::testing {

// Calls `query` over and over until `work` returns; the number of queries made.
inline int QueryBeside(const std::function<void()>& query, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::atomic<int> queries{0};
  std::thread querying([&] {
    while (!done) {
      query();
      ++queries;
    }
  });
  work();
  done = true;
  querying.join();
  return queries;
}

}  // namespace lx::testing
