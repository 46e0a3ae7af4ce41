// The line a benchmark prints for a take call that failed: its HRESULT, its status and how many
// of its entries answered each status.
#pragma once

#include <cstdio>
#include <map>
#include <vector>

#include "Interfaces/LxTypes.h"

namespace lx::bench {

inline void PrintFailedCall(const char* what, HRESULT hr, LxStatus status, const std::vector<LxStatus>& statuses) {
  std::map<int, int> counts;
  for (const LxStatus entry : statuses) ++counts[static_cast<int>(entry)];
  std::printf("%s failed: HRESULT 0x%08x, status %d; entries (status x count):", what, static_cast<unsigned>(hr),
              static_cast<int>(status));
  for (const auto& [entry, count] : counts) std::printf(" %d x %d", entry, count);
  std::printf("\n");
}

}  // namespace lx::bench
