/*
 * Reads the monotonic clock as 32-bit milliseconds and adds an offset, unless a frozen value is in
 * force. The state is process-wide and atomic, so a shift or standstill applies to every thread.
 */
#include "Platform/Sys/TickCount.h"

#include <atomic>
#include <time.h>

namespace {

std::atomic<std::uint32_t> g_offset{0};
std::atomic<bool> g_frozen{false};
std::atomic<std::uint32_t> g_frozenTicks{0};

std::uint32_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace

std::uint32_t GetTickCount() {
  if (g_frozen.load(std::memory_order_acquire)) return g_frozenTicks.load(std::memory_order_relaxed);
  return MonotonicMilliseconds() + g_offset.load(std::memory_order_relaxed);
}

namespace lx {

// Unsigned wraparound makes any target reachable: with the clock at 1000, ticks 10 stores
// 4294966306, and 500 ms later the sum wraps to 510.
void SetTickCountForTest(std::uint32_t ticks) { g_offset.store(ticks - MonotonicMilliseconds(), std::memory_order_relaxed); }

FrozenTickCountForTest::FrozenTickCountForTest(std::uint32_t ticks) {
  Set(ticks);
  g_frozen.store(true, std::memory_order_release);
}

FrozenTickCountForTest::~FrozenTickCountForTest() {
  // The offset is set before the thaw, so a reader that sees the count running again also sees the
  // new offset.
  SetTickCountForTest(g_frozenTicks.load(std::memory_order_relaxed));
  g_frozen.store(false, std::memory_order_release);
}

void FrozenTickCountForTest::Set(std::uint32_t ticks) { g_frozenTicks.store(ticks, std::memory_order_relaxed); }

void FrozenTickCountForTest::Advance(std::uint32_t milliseconds) {
  g_frozenTicks.fetch_add(milliseconds, std::memory_order_relaxed);
}

}  // namespace lx
