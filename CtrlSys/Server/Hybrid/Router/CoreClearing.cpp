/*
 * Moves whatever a core unit's returned signal feeds over to the free source, then does the same
 * for the unit's own input. Both single-unit methods start from the unit's destination port,
 * follow its tiedTo to the source port that hands the signal back, and pass that port's
 * destination lists to takes in m_crosspoints. The input comes last, so destinations leave the
 * unit before it loses its feed. The two bulk methods loop over the single-unit ones and keep the
 * last failure.
 */
#include "CoreClearing.h"

#include <string>
#include <vector>

#include "Server/Hybrid/Frame/HybridStatus.h"

namespace lx::hybrid {
namespace {

using std::to_string;
using Kind = FrameCrosspoints::FreeSourceKind;

// A comma follows each number, the last one included: {3, 7} gives "3,7," and an empty list gives
// an empty text.
std::string Listed(const std::vector<std::uint32_t>& numbers) {
  std::string text;
  for (const std::uint32_t n : numbers) text += to_string(n) + ",";
  return text;
}

std::string StatusText(std::uint32_t status) { return to_string(status) + ":" + HybridStatusText(status); }

}  // namespace

// Runs three stages: the video destinations in one take, the audio destinations channel by
// channel, and the free source onto the disembedder itself. A failure in one stage is logged and
// remembered, but the next stages still run.
std::uint32_t CoreClearing::ClearDisembedder(std::uint32_t userId, std::uint32_t disembedder) {
  HybridPortModel& model = m_state.model;
  const std::string port = to_string(m_state.log.Port());
  const std::string unit = to_string(disembedder);
  // Membership is tested before the lookup, so an existing port that is no disembedder gets the
  // same warning and result 1 as a number without a port.
  const HSDestPort* feed = model.disembedders.count(disembedder) ? model.DestPort(disembedder) : nullptr;
  if (!feed) {
    m_state.log.Log(kWarnings, port + ": Cannot clear Disembedder Port:" + unit + " - INVALID DISEMBEDDER");
    return 1;
  }
  // If the model has no source port under tiedTo, this is null: the video list stays empty, the
  // audio loop does not start, and just the last take below is made.
  const HSSourcePort* returned = model.SourcePort(feed->tiedTo);
  std::uint32_t result = 0;
  // Each list is copied before its take, which changes the sets.
  const std::vector<std::uint32_t> video =
      returned ? std::vector<std::uint32_t>(returned->video.destinations.begin(), returned->video.destinations.end())
               : std::vector<std::uint32_t>{};
  // Having nothing to move is not a failure; it is logged and the result stays 0.
  if (video.empty()) {
    m_state.log.Log(kTransactions, port + "Clear Core Disembedder(VL):" + unit + ": Not routed to any destinations");
  } else if (const std::uint32_t x = m_crosspoints.TakeFreeSourceToChannels(userId, Kind::kVideoPorts, video); x != 0) {
    m_state.log.Log(kErrors, port + ": Failed to Clear ZRK Core Disembedder(VL):" + unit + " status:" + StatusText(x));
    result = x;
  } else {
    m_state.log.Log(kTransactions, port + "Cleared ZRK Core Disembedder(VL):" + unit + " destinations:" + Listed(video));
  }
  // The null test must come first in this condition. The index counts from 0 and the logged
  // channel from 1, so c = 0 of unit 145 is "145.1".
  for (std::size_t c = 0; returned && c < kChannelsPerPort && c < returned->audio.size(); ++c) {
    const std::string channel = unit + "." + to_string(c + 1);
    const std::vector<std::uint32_t> audio(returned->audio[c].destinations.begin(), returned->audio[c].destinations.end());
    if (audio.empty()) {
      m_state.log.Log(kTransactions, port + "Clear Core Disembedder(AL):" + channel + ": Not routed to any destinations");
    } else if (const std::uint32_t x = m_crosspoints.TakeFreeSourceToChannels(userId, Kind::kAudioChannels, audio); x != 0) {
      m_state.log.Log(kErrors, port + ": Failed to Clear ZRK Core Disembedder(AL):" + unit + " status:" + StatusText(x));
      result = x;
    } else {
      m_state.log.Log(kTransactions, port + ": Cleared ZRK Core Disembedder(AL):" + unit + "." + to_string(audio.size()) +
                                         " destinations:" + Listed(audio) + " with FreeSource:" + to_string(model.freeSource));
    }
  }
  // Made even when takes above failed, and its own status wins: an earlier 5 and a 7 here return
  // 7, while an earlier 5 and a 0 here return 5.
  const std::uint32_t y = m_crosspoints.TakePortToPort(userId, model.freeSource, disembedder);
  if (y != 0) {
    m_state.log.LogWithPort(kErrors, "Clear Disembedder: TakePortToPort Free Source:" + to_string(model.freeSource) +
                                         " to disembedder: " + unit + " Status:(" + StatusText(y) + ")");
    return y;
  }
  return result;
}

// Stricter than ClearDisembedder: a unit with no video destinations is left as it is, and a failed
// port take keeps the unit's own sources in place.
std::uint32_t CoreClearing::ReleaseEmbedders(std::uint32_t userId, std::uint32_t reEmbedder) {
  HybridPortModel& model = m_state.model;
  const std::string port = to_string(m_state.log.Port());
  const std::string unit = to_string(reEmbedder);
  const HSSourcePort* freeSource = model.SourcePort(model.freeSource);
  const HSDestPort* feed = model.reEmbedders.count(reEmbedder) ? model.DestPort(reEmbedder) : nullptr;
  if (!feed || !freeSource) {
    m_state.log.Log(kWarnings, port + ": Cannot clear Embedder Port:" + unit + " - INVALID EMBEDDER");
    return 1;
  }
  // Copies of the free source's video and up to kChannelsPerPort of its audio channels, so that
  // all the takes below hand over the same records although takes alter destination sets in the
  // model.
  const HSChannel freeVideo = freeSource->video;
  const std::vector<HSChannel> freeAudio(freeSource->audio.begin(),
                                         freeSource->audio.begin() +
                                             static_cast<std::ptrdiff_t>(std::min<std::size_t>(kChannelsPerPort, freeSource->audio.size())));
  const HSSourcePort* returned = model.SourcePort(feed->tiedTo);
  const std::vector<std::uint32_t> dests =
      returned ? std::vector<std::uint32_t>(returned->video.destinations.begin(), returned->video.destinations.end())
               : std::vector<std::uint32_t>{};
  // Judged by the returned video signal alone. The warning is no failure, so ClearAllEmbedders
  // does not count such a unit.
  if (dests.empty()) {
    m_state.log.Log(kWarnings, port + ": Embedder:" + unit + " is not currently routed to any destinations");
    return 0;
  }
  std::uint32_t result = 0;
  bool failed = false;
  for (const std::uint32_t d : dests) {
    // A destination that is itself a re-embedder is fed channel by channel, not by a port take.
    if (model.reEmbedders.count(d)) {
      m_crosspoints.TakeChannelsToReEmbedder(userId, freeVideo, freeAudio, d);
      continue;
    }
    if (const std::uint32_t x = m_crosspoints.TakePortToPort(userId, model.freeSource, d); x != 0) {
      m_state.log.Log(kErrors, port + ": Failed to Clear ZRK Core Embedder:" + unit + " Destination:" + to_string(d) +
                                   " status:(" + StatusText(x) + ")");
      result = x;
      failed = true;
    }
  }
  // While some destination could not be moved and may still use the unit's signal, the unit is not
  // cut off from its sources.
  if (failed) return result;
  if (const std::uint32_t x = m_crosspoints.TakeChannelsToReEmbedder(userId, freeVideo, freeAudio, reEmbedder); x != 0) {
    m_state.log.Log(kErrors, port + ": Failed to Clear ZRK Core Embedder:" + unit + " sources. status:(" + StatusText(x) + ")");
    return x;
  }
  m_state.log.Log(kTransactions, port + ": Cleared ZRK Core Embedder:" + unit + " destinations:" + Listed(dests));
  return 0;
}

// The unit numbers are copied out first, so the loop does not depend on the model's map while
// takes are changing the model. Results of 0, 5 and 0 for three units return 5.
std::uint32_t CoreClearing::ClearAllDisembedders(std::uint32_t userId) {
  std::uint32_t result = 0;
  std::vector<std::uint32_t> units;
  for (const auto& [unit, source] : m_state.model.disembedders) units.push_back(unit);
  for (const std::uint32_t unit : units) {
    if (const std::uint32_t r = ClearDisembedder(userId, unit); r != 0) result = r;
  }
  return result;
}

// Same scheme as for disembedders: a failing unit does not keep the later ones from being
// released.
std::uint32_t CoreClearing::ClearAllEmbedders(std::uint32_t userId) {
  std::uint32_t result = 0;
  std::vector<std::uint32_t> units;
  for (const auto& [unit, sources] : m_state.model.reEmbedders) units.push_back(unit);
  for (const std::uint32_t unit : units) {
    if (const std::uint32_t r = ReleaseEmbedders(userId, unit); r != 0) result = r;
  }
  return result;
}

}  // namespace lx::hybrid
