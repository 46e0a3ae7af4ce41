// Inside the network layer only: the Asio loop behind an IoContext. No header outside this
// folder includes it, so that Asio stays a detail of the layer.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "Platform/Net/IoContext.h"

namespace lx::net {

struct IoContext::Impl {
  asio::io_context io;
  std::thread thread;
  std::atomic<std::thread::id> runner{};  // the thread running handlers now (loop, or Stop's)
  std::mutex startStop;                   // Start and Stop, one at a time
  // Held to post to the running loop and while work of the stopped loop runs (never while waiting
  // for anything): a caller finds the loop running and its work reaches the queue before the
  // stop's last look at it, or finds it stopped and runs its work after every other such work.
  std::mutex gate;
  std::atomic<bool> running{false};  // changed under both locks
  std::mutex hooksLock;              // the hooks' list, not their running
  std::map<std::uint64_t, std::function<void()>> stopHooks;
  std::uint64_t lastHook = 0;
};

// Asio's own system category compares with nothing of std::errc; the layer hands its users
// errors of std::system_category, so that `error == std::errc::timed_out` works.
inline std::error_code Normalised(const std::error_code& error) {
  if (error.category() == asio::system_category()) return {error.value(), std::system_category()};
  return error;
}

inline asio::io_context& AsioOf(IoContext& context) { return context.GetImpl().io; }

}  // namespace lx::net
