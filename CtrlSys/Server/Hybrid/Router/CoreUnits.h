// The core units (disembedders and re-embedders) of a router object's frame as the take engine
// and the crosspoint reports see them: tracing a source back through them to the signal that
// really feeds it, the audio numbers of a port, and the release of disembedders nobody uses.
#pragma once

#include <cstdint>

#include "Server/Hybrid/Router/FrameCrosspoints.h"
#include "Server/Hybrid/Router/HybridRouterState.h"

namespace lx::hybrid {

enum class SignalForm { kVideo, kAudio };
enum class PortSide { kSource, kDest };

class CoreUnits {
 public:
  CoreUnits(HybridRouterState& state, FrameCrosspoints& crosspoints) : m_state(state), m_crosspoints(crosspoints) {}

  // Replaces `source` by the signal that feeds it through core units and answers the status to
  // report for the destination: 0, 3 (invalid destination signal), 4 (no such destination),
  // 42-45 (a core-unit port on either side). Numbers are ports (video) or HS audio numbers.
  std::uint32_t CheckToSeeIfSpecial(SignalForm form, std::uint32_t dest, std::uint32_t& source) const;

  // The HS audio numbers of a port's channels in use; false for no port.
  bool GetAudioChannelRange(PortSide side, std::uint32_t port, std::uint32_t& first, std::uint32_t& last) const;

  // Gives disembedders whose returned signal feeds nothing back to the free source.
  void CheckToSeeIfDisembedderFreed(std::uint32_t userId);

  // True when a valid source port's video and first 16 audio channels feed no destination.
  bool FeedsNothing(std::uint32_t sourcePort) const;

 private:
  struct Resolved {
    std::uint32_t port = kNone;
    std::uint32_t channel = 0;
  };
  Resolved ResolveSource(SignalForm form, std::uint32_t number) const;
  bool SessionReady() const;

  HybridRouterState& m_state;
  FrameCrosspoints& m_crosspoints;
};

// No port or no source: 0xffff, or a number with the top bit set.
inline bool IsNoNumber(std::uint32_t number) { return number == kNoSource || (number & kNone) != 0; }

}  // namespace lx::hybrid
