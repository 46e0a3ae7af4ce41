#include "Platform/Sys/TickCount.h"

#include <atomic>
#include <time.h>

namespace {

std::atomic<std::uint32_t> g_offset{0};

std::uint32_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace

std::uint32_t GetTickCount() { return MonotonicMilliseconds() + g_offset.load(std::memory_order_relaxed); }

namespace lx {

void SetTickCountForTest(std::uint32_t ticks) { g_offset.store(ticks - MonotonicMilliseconds(), std::memory_order_relaxed); }

}  // namespace lx
