// The router server's take message for a hybrid router: its takes gathered into one hybrid take
// per destination port (the video take with the audio takes of the same port), takes that touch
// the core units' ports refused, and one status per take of the message.
#pragma once

#include <cstdint>
#include <vector>

#include "Server/Hybrid/Router/HybridTake.h"

namespace lx::hybrid {

struct TakeItem {
  std::uint32_t level, userId, source, dest;
};

inline constexpr std::uint32_t kTakeNotInitialized = 31;  // the crosspoints are not read yet

// Fills `results` with one status per take (2 for a take never carried out). Answers 0 when a
// hybrid take succeeded, 31 before the crosspoints are read (nothing is carried out),
// kStatusFrameLost when the frame did not answer one of them (the message is not answered), 14
// when a take's destination is on no port, else 1.
std::uint32_t TakeRequest(HybridRouterState& state, HybridTakeEngine& engine, const std::vector<TakeItem>& takes,
                          std::vector<std::uint32_t>& results);

}  // namespace lx::hybrid
