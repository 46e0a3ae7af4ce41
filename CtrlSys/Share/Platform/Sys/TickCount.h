// GetTickCount: milliseconds since an arbitrary start, as a 32-bit count that wraps to 0 after
// 49.7 days. Code that measures time with it must subtract ticks as unsigned 32-bit values.
#pragma once

#include <cstdint>

std::uint32_t GetTickCount();

namespace lx {

// Shifts the tick count so that GetTickCount() now returns `ticks`, and then counts on from
// there in every thread. Lets tests put the count just before the wrap.
void SetTickCountForTest(std::uint32_t ticks);

// Holds the tick count still at `ticks` in every thread while the object lives: it moves only by
// Set and Advance, so a test that steps a time-out is exact however slowly the host runs it. When
// the object goes, the count runs on from where it stood. One at a time.
class FrozenTickCountForTest {
 public:
  explicit FrozenTickCountForTest(std::uint32_t ticks);
  ~FrozenTickCountForTest();
  FrozenTickCountForTest(const FrozenTickCountForTest&) = delete;
  FrozenTickCountForTest& operator=(const FrozenTickCountForTest&) = delete;

  void Set(std::uint32_t ticks);
  void Advance(std::uint32_t milliseconds);
};

}  // namespace lx
