// The crosspoints a hybrid frame reports, entered in the port model: the whole frame read level
// by level when a session starts (and when it becomes active again), and one audio report of the
// frame's own audio port numbers turned into HS audio numbers and a status.
#pragma once

#include <cstdint>

#include "Server/Hybrid/Router/CoreUnits.h"
#include "Server/Hybrid/Router/HybridRouterState.h"

namespace lx::hybrid {

class CrosspointStatus {
 public:
  CrosspointStatus(HybridRouterState& state, CoreUnits& coreUnits) : m_state(state), m_core(coreUnits) {}

  // Reads every destination of every level. 0 when all were read; the link status of a failed
  // exchange; 1 for an error answer (its code in `frameStatus`), no levels, or a stop request
  // (looked at before each block).
  std::uint32_t GetXPTsFromRouter(std::uint32_t& frameStatus);

  // On entry `source` and `dest` are the frame's router audio input and output; on return the
  // HS audio numbers (0xffff for none) and `status` the status to report. True when the
  // destination was known or the model was updated.
  bool UnravelAudioXPTStatusFromRTR(std::uint32_t frameStatus, std::uint32_t& source, std::uint32_t& dest,
                                    std::uint32_t& status);

 private:
  static constexpr std::uint32_t kBlock = 64;
  static constexpr int kBlockTries = 3;  // a block whose answers never fit is given up

  void HandlePair(const HybridLevelInfo& level, std::uint32_t status, std::uint32_t source, std::uint32_t dest);
  void UpdateAudioModel(std::uint32_t hsDest, std::uint32_t hsSource);

  HybridRouterState& m_state;
  CoreUnits& m_core;
  bool m_missedUpdate = false;  // a crosspoint of the current read was not entered
};

}  // namespace lx::hybrid
