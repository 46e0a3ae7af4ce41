// GetTickCount: milliseconds since an arbitrary start, as a 32-bit count that wraps to 0 after
// 49.7 days. Code that measures time with it must subtract ticks as unsigned 32-bit values.
#pragma once

#include <cstdint>

std::uint32_t GetTickCount();

namespace lx {

// Shifts the tick count so that GetTickCount() now returns `ticks`, and then counts on from
// there in every thread. Lets tests put the count just before the wrap.
void SetTickCountForTest(std::uint32_t ticks);

}  // namespace lx
