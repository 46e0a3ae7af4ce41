// Putting a core unit (disembedder or re-embedder), and everything that uses the signal it
// returns, back to the free source: one unit or every unit of a router.
#pragma once

#include <cstdint>

#include "Server/Hybrid/Router/FrameCrosspoints.h"
#include "Server/Hybrid/Router/HybridRouterState.h"

namespace lx::hybrid {

class CoreClearing {
 public:
  CoreClearing(HybridRouterState& state, FrameCrosspoints& crosspoints) : m_state(state), m_crosspoints(crosspoints) {}

  // 0; 1 for a port that feeds no such unit; else the status of the last take that failed.
  std::uint32_t ClearDisembedder(std::uint32_t userId, std::uint32_t disembedder);
  std::uint32_t ReleaseEmbedders(std::uint32_t userId, std::uint32_t reEmbedder);
  // Every unit in ascending order: the last nonzero result, else 0.
  std::uint32_t ClearAllDisembedders(std::uint32_t userId);
  std::uint32_t ClearAllEmbedders(std::uint32_t userId);

 private:
  HybridRouterState& m_state;
  FrameCrosspoints& m_crosspoints;
};

}  // namespace lx::hybrid
