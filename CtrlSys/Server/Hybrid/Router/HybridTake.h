// The take engine: carries out one take of the router server for one destination port of a
// hybrid frame, choosing the core units (disembedders, re-embedders) that the requested audio
// needs and issuing the frame crosspoint operations in order.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Server/Hybrid/Router/CoreUnits.h"
#include "Server/Hybrid/Router/FrameCrosspoints.h"
#include "Server/Hybrid/Router/HybridRouterState.h"

namespace lx::hybrid {

struct HybridTakeRequest {
  std::uint32_t videoSource = kNone;                 // HS source port; 0 or kNone: no video take
  std::map<std::uint32_t, std::uint32_t> audio;      // HS audio destination -> HS audio source number
};

class HybridTakeEngine {
 public:
  HybridTakeEngine(HybridRouterState& state, FrameCrosspoints& crosspoints, CoreUnits& coreUnits)
      : m_state(state), m_crosspoints(crosspoints), m_core(coreUnits) {}

  // True when the take was completed. `status` starts as 2 and takes the status of each frame
  // operation issued; 46 or 47 when no disembedder or re-embedder could be found.
  bool HybridTake(std::uint32_t userId, std::uint32_t destPort, const HybridTakeRequest& request,
                  std::uint32_t& status);

 private:
  struct Call;  // the working state of one take
  void DescribeDestination(Call& call) const;
  void ChooseVideo(Call& call) const;
  void CountChannels(Call& call) const;
  void BuildChannelList(Call& call) const;
  void Classify(Call& call) const;
  bool BuildFinalList(Call& call);
  bool TakeThroughDisembedder(Call& call, std::uint32_t port, std::uint32_t number, std::size_t position,
                              std::uint32_t listedNumber);
  bool DisembedderServesOnlyThis(const Call& call, std::uint32_t returnedPort, std::size_t position,
                                 std::uint32_t channel) const;
  bool FinishChannelDestination(Call& call);
  bool FinishStandardDestination(Call& call);
  bool NeedsReEmbedder(const Call& call) const;

  HybridRouterState& m_state;
  FrameCrosspoints& m_crosspoints;
  CoreUnits& m_core;
};

}  // namespace lx::hybrid
