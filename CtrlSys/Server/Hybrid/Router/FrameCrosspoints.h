// The crosspoint operations of a router object on its frame: each builds one take request (code
// 0x50), exchanges it over the frame link and brings the port model in step with what the frame
// reports switched. Every operation answers a hybrid status, 0 when every entry was switched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Server/Hybrid/Router/HybridRouterState.h"

namespace lx::hybrid {

// The status of an operation whose exchange the frame never answered (timed out, or the
// connection lost): no hybrid status, so the request it served goes unanswered and is asked again.
inline constexpr std::uint32_t kStatusFrameLost = 0xFFFF0002;

class FrameCrosspoints {
 public:
  explicit FrameCrosspoints(HybridRouterState& state) : m_state(state) {}

  // One source port to one destination port: the video and, where the frame switches them one
  // by one (HYBRID and MADI ONE pairs), the audio channels.
  std::uint32_t TakePortToPort(std::uint32_t userId, std::uint32_t sourcePort, std::uint32_t destPort);
  // A video signal and a list of channels to one destination port: entry k to its channel k + 1.
  std::uint32_t TakeChannelstoChannels(std::uint32_t userId, std::uint32_t destPort, const HSChannel& video,
                                       const std::vector<HSChannel>& channels);
  // A video signal and a list of channels to the destination port that feeds a re-embedder.
  std::uint32_t TakeChannelsToReEmbedder(std::uint32_t userId, const HSChannel& video,
                                         const std::vector<HSChannel>& channels, std::uint32_t reEmbedderPort);
  // The free source to each listed destination port (kVideoPorts), or its matching channel to
  // each listed HS audio destination number (kAudioChannels).
  enum class FreeSourceKind { kVideoPorts = 1, kAudioChannels = 2 };
  std::uint32_t TakeFreeSourceToChannels(std::uint32_t userId, FreeSourceKind kind, const std::vector<std::uint32_t>& dests);

 private:
  struct Entry {
    std::uint32_t level, userId, source, dest;
  };
  struct Outcome {
    int link = 0;                 // link status of the exchange
    bool errorReply = false;
    std::uint32_t errorStatus = 0;
    std::vector<std::uint32_t> results;  // one per entry sent, as far as the reply holds them
    std::optional<std::uint32_t> ResultOf(std::size_t index) const {
      return index < results.size() ? std::optional(results[index]) : std::nullopt;
    }
  };

  Outcome SendTakes(const std::vector<Entry>& entries);
  // The status of an exchange that failed: kStatusFrameLost when the frame did not answer, else 2.
  static std::uint32_t LinkFailureStatus(int link);
  // The router audio ports of two HS audio numbers; nothing when either has none.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> RouterAudioPorts(std::uint32_t source, std::uint32_t dest);
  std::uint32_t ChannelCount(std::int32_t kind) const;
  void ClearUnusedReEmbedder(std::uint32_t userId, std::uint32_t previousSource, std::uint32_t newSource);
  std::string Text(std::uint32_t status) const;
  // The kind of the port an HS audio source number belongs to; invalid when none.
  std::int32_t SourceKindOf(std::uint32_t number) const;
  std::string ChannelName(std::uint32_t number) const;  // "<port>.<channel>"

  HybridRouterState& m_state;
};

}  // namespace lx::hybrid
