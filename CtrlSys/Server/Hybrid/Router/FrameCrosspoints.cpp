/*
 * Turns router requests into take messages for the frame and carries the frame's per-entry answers
 * back into the port model. A public operation first looks up its ports in the model and collects
 * the entries. It remembers which entry belongs to which channel, then passes the list to
 * SendTakes and reads the results by the remembered positions. A crosspoint reported as 0 is
 * entered under the model's lock. TakePortToPort can start a second take through
 * ClearUnusedReEmbedder, which puts the free source on a re-embedder that has lost its last user.
 * Failures are logged, and the last one met in a result loop becomes the answer.
 */
#include "FrameCrosspoints.h"

#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::hybrid {
namespace {

using std::to_string;

// Ports whose audio channels have router ports of their own and can be switched one by one. HYBRID
// belongs to this group and to the video group below, so a HYBRID pair yields both kinds of entry.
bool IsChannelKind(std::int32_t kind) { return kind == HYBRID || kind == MADI_ONE; }
bool IsVideoKind(std::int32_t kind) { return kind == STANDARD || kind == HYBRID; }

}  // namespace

std::string FrameCrosspoints::Text(std::uint32_t status) const {
  return "(" + to_string(status) + ") " + HybridStatusText(status);
}

// Entry i of the list is answered by results[i], so callers must keep the positions at which they
// pushed their entries. The result list may come back shorter than the list sent, which is why
// ResultOf answers an optional.
FrameCrosspoints::Outcome FrameCrosspoints::SendTakes(const std::vector<Entry>& entries) {
  // The header is five words, 20 bytes, and an entry adds four words, 16 bytes. Two entries
  // therefore announce 20 + 32 = 52 bytes, which is exactly the 13 words sent.
  std::vector<std::uint32_t> words{kFrameSourceId, m_state.link.NextSequence(),
                                   static_cast<std::uint32_t>(20 + 16 * entries.size()), kFrameCodeTake,
                                   static_cast<std::uint32_t>(entries.size())};
  for (const Entry& e : entries) words.insert(words.end(), {e.level, e.userId, e.source, e.dest});
  // Converts the finished message in place, header included. After this the words no longer hold
  // host values, so anything to be added or read must come before it.
  ConvertWords(words.data(), words.size(), true);
  // A view into the vector, not a copy: the vector must not grow or go away until the exchange is
  // over.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
  std::vector<std::uint8_t> reply;
  Outcome outcome;
  outcome.link = m_state.link.Exchange({bytes, words.size() * 4}, reply);
  if (outcome.link != kLinkOk) return outcome;
  // Word 5 has two meanings: the frame's status in an error reply, the number of results in any
  // other. The code word has to be looked at first.
  if (lxep::WordAt(reply, lxep::kCode) == lxep::kErrorReply) {
    outcome.errorReply = true;
    outcome.errorStatus = lxep::WordAt(reply, 5);
    return outcome;
  }
  // The announced count is capped by the words that really arrived after the first six. A reply of
  // 36 bytes has 9 words, so at most 3 results are read even if it announces 10. The size test
  // comes before the subtraction because 6 taken from a smaller unsigned number would wrap to a
  // huge count.
  const std::size_t count = std::min<std::size_t>(lxep::WordAt(reply, 5), reply.size() / 4 > 6 ? reply.size() / 4 - 6 : 0);
  for (std::size_t i = 0; i < count; ++i) outcome.results.push_back(lxep::WordAt(reply, 6 + i));
  return outcome;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> FrameCrosspoints::RouterAudioPorts(std::uint32_t source,
                                                                                           std::uint32_t dest) {
  const HSAudioChannelEntry* s = m_state.model.FindAudioSource(source);
  const HSAudioChannelEntry* d = m_state.model.FindAudioDest(dest);
  // A port entry can exist without a router audio port; kInvalidKind in routerPort marks that. The
  // test must precede the casts below, which would turn the marker into an ordinary looking port
  // number.
  if (!s || !d || s->routerPort == kInvalidKind || d->routerPort == kInvalidKind) return std::nullopt;
  return std::pair(static_cast<std::uint32_t>(s->routerPort), static_cast<std::uint32_t>(d->routerPort));
}

// HYBRID falls under the video test, so it gets the configured channel count just as STANDARD
// does. A kind that is neither video nor MADI ONE has 0 channels, which leaves the channel loops
// of a take with nothing to do.
std::uint32_t FrameCrosspoints::ChannelCount(std::int32_t kind) const {
  if (IsVideoKind(kind)) return m_state.model.configuredChannels;
  return kind == MADI_ONE ? kChannelsPerMadi : 0;
}

std::uint32_t FrameCrosspoints::LinkFailureStatus(int link) { return IsLostFrame(link) ? kStatusFrameLost : 2; }

// The destination is checked before the source, so a take with both invalid answers 4, not 3. The
// steps are then: collect entries, one exchange, video result, audio results. A video that did not
// switch ends the take before the audio loop.
std::uint32_t FrameCrosspoints::TakePortToPort(std::uint32_t userId, std::uint32_t sourcePort,
                                               std::uint32_t destPort) {
  HybridPortModel& model = m_state.model;
  const HSDestPort* dest = model.DestPort(destPort);
  if (!dest || dest->kind == kInvalidKind) {
    m_state.log.LogWithPort(kWarnings, "TakePortToPort: unable to perform take: dst " + to_string(destPort) + " in invalid!");
    return 4;
  }
  const HSSourcePort* source = model.SourcePort(sourcePort);
  if (!source || source->kind == kInvalidKind) {
    m_state.log.LogWithPort(kWarnings, "TakePortToPort: unable to perform take: src " + to_string(sourcePort) + " in invalid!");
    return 3;
  }
  std::vector<Entry> entries;
  const bool video = IsVideoKind(source->kind) && IsVideoKind(dest->kind);
  // The video entry must stay the first one pushed, since its status is later read as result 0.
  if (video) entries.push_back({m_state.videoLevel, userId, sourcePort, destPort});
  const std::uint32_t count = std::min(ChannelCount(source->kind), ChannelCount(dest->kind));
  // Only pairs of the same channel kind get audio entries. STANDARD to HYBRID, for example, sends
  // the video entry alone, while HYBRID to MADI ONE yields no entry at all and ends below with 0.
  const bool perChannel = (source->kind == HYBRID && dest->kind == HYBRID) ||
                          (source->kind == MADI_ONE && dest->kind == MADI_ONE);
  if ((source->kind == STANDARD && dest->kind == MADI_ONE) || (source->kind == MADI_ONE && dest->kind == STANDARD)) {
    m_state.log.LogWithPort(kWarnings, "TakePortToPort: Trying to take non compatible types std->madi or madi-> std "
                                       "without disembedding or embedding");
    return 48;
  }
  // Positions differ from channel numbers because the video may come first and channels without
  // router ports are left out. With video sent and channel 1 left out, channel 0 is entry 1 and
  // channel 2 is entry 2; channel 1 stays empty and is passed over later.
  std::vector<std::optional<std::size_t>> channelEntry(count);  // the entry sent for each channel
  // The count comes from the port kinds, while the audio lists hold what the model really has, so
  // both lists bound the index as well.
  for (std::uint32_t i = 0; perChannel && i < count && i < source->audio.size() && i < dest->audio.size(); ++i) {
    const auto ports = RouterAudioPorts(source->audio[i].number, dest->audio[i].number);
    if (!ports) {
      m_state.log.LogWithPort(kWarnings, "TakePortToPort: invalid audio dst:" + to_string(kNone) + "at aDstBase:" +
                                             to_string(dest->audio.front().number) + " index:" + to_string(i));
      continue;
    }
    channelEntry[i] = entries.size();
    entries.push_back({m_state.audioLevel, userId, ports->first, ports->second});
  }
  if (entries.empty()) {
    m_state.log.LogWithPort(kWarnings, "TakePortToPort called: No Takes attempted.");
    return 0;
  }
  const Outcome outcome = SendTakes(entries);
  if (outcome.link != kLinkOk) {
    m_state.log.LogWithPort(kErrors, "TakePortToPort: Unable to Send message to Router");
    return LinkFailureStatus(outcome.link);
  }
  if (outcome.errorReply) {
    m_state.log.LogWithPort(kErrors, "TakePortToPort: " + to_string(sourcePort) + " to dst:" + to_string(destPort) +
                                         " Received error from Router! Error = " + Text(outcome.errorStatus));
    return outcome.errorStatus;
  }
  const std::string pair = "src:" + to_string(sourcePort) + " to dst:" + to_string(destPort);
  if (video) {
    // A result the reply does not hold counts as failure 1, so a short reply never passes for a
    // switched video.
    const std::uint32_t status = outcome.ResultOf(0).value_or(1);
    if (status == 12 || status == 13) {
      m_state.log.LogWithPort(kWarnings, "TakePortToPort: unable to take " + pair + " dst locked or protected!");
    } else if (status != 0) {
      m_state.log.LogWithPort(kWarnings, "TakePortToPort: unable to take " + pair + " Error:" + Text(status));
      // Status 20 also clears the active flag and the flag for crosspoints read, so from here on
      // the model's crosspoints count as unread.
      if (status == 20) m_state.MarkNotActive();
    }
    if (status != 0) return status;
    auto lock = m_state.LockModel();
    if (!lock) {
      m_state.log.LogWithPort(kWarnings, "Unable to obtain MatrixMapMutex in TakePortToPort - unable to update map");
    } else {
      // The old source has to be fetched before SetVideoSource replaces it; afterwards the model
      // no longer names it for this destination, and the re-embedder behind it could not be found.
      const std::uint32_t previous = model.DestPort(destPort)->videoSource;
      model.SetVideoSource(destPort, sourcePort);
      // The model's lock is still held here, and the nested take locks the model again on the same
      // thread. This works only because the mutex is recursive; with a plain one the inner lock
      // could not be had.
      ClearUnusedReEmbedder(userId, previous, sourcePort);
    }
  }
  std::uint32_t result = 0;
  const std::string port = to_string(m_state.log.Port());
  // Runs over the same range as the loop that built the entries, so channelEntry[i] is valid
  // throughout. A failing channel does not stop the others, and a later success does not reset the
  // result: statuses 0, 5, 0 answer 5.
  for (std::uint32_t i = 0; i < count && i < source->audio.size() && i < dest->audio.size(); ++i) {
    if (perChannel) {
      if (!channelEntry[i]) continue;
      const std::optional<std::uint32_t> status = outcome.ResultOf(*channelEntry[i]);
      if (!status) {
        m_state.log.Log(kWarnings, port + ": audio channel" + to_string(i) + " out of range of num takes: " +
                                       to_string(outcome.results.size()));
        result = 1;
        continue;
      }
      if (*status != 0) {
        m_state.log.Log(kWarnings, port + ": audio channel " + to_string(i) + " for destination port:" +
                                       to_string(destPort) + " did not switch: ERR:" + Text(*status));
        result = *status;
        continue;
      }
    }
    // Without entries of its own the embedded audio follows the video.
    auto lock = m_state.LockModel();
    if (!lock) {
      m_state.log.LogWithPort(kWarnings, "TakePortToPort: Unable to obtain mutex!");
      result = 2;
      continue;
    }
    model.SetAudioSource(dest->audio[i].number, source->audio[i].number);
  }
  return result;
}

// Called after the new source has been entered, so the destination list tested below is the one
// that remains without this take. The outcome is only logged and does not change the status of the
// take that led here.
void FrameCrosspoints::ClearUnusedReEmbedder(std::uint32_t userId, std::uint32_t previousSource,
                                             std::uint32_t newSource) {
  HybridPortModel& model = m_state.model;
  const HSSourcePort* previous = model.SourcePort(previousSource);
  if (!previous || previous->kind == kInvalidKind || previousSource == newSource) return;
  // Only a source flagged as re-embedder and not also as disembedder is cleared.
  if ((previous->flags & HSF_REEMBEDDER) == 0 || (previous->flags & HSF_DISEMBEDDER) != 0) return;
  // Another destination still shows this source, so its re-embedder is in use and must keep its
  // inputs.
  if (!previous->video.destinations.empty()) return;
  const HSSourcePort* freeSource = model.SourcePort(model.freeSource);
  if (!freeSource) return;
  // Copies at most kChannelsPerPort channels. The bound by the list's own size keeps the end
  // iterator inside a shorter list.
  const std::vector<HSChannel> channels(freeSource->audio.begin(),
                                        freeSource->audio.begin() +
                                            static_cast<std::ptrdiff_t>(std::min<std::size_t>(kChannelsPerPort, freeSource->audio.size())));
  // The re-embedder's output is a source port; tiedTo gives the destination port that feeds it,
  // which is where the free source has to go.
  const std::uint32_t reEmbedder = previous->tiedTo;
  const std::uint32_t status = TakeChannelsToReEmbedder(userId, freeSource->video, channels, reEmbedder);
  const std::string port = to_string(m_state.log.Port());
  if (status == 0) {
    m_state.log.Log(kTransactions, port + ":Successfully Cleared ZRK Core Embedder:" + to_string(reEmbedder) +
                                       " which was no longer in use.");
  } else {
    m_state.log.Log(kErrors, port + ": Failed to Clear ZRK Core Embedder:" + to_string(reEmbedder) +
                                 " sources. status:" + Text(status));
  }
}

std::int32_t FrameCrosspoints::SourceKindOf(std::uint32_t number) const {
  const HSAudioChannelEntry* entry = m_state.model.FindAudioSource(number);
  const HSSourcePort* port = entry ? m_state.model.SourcePort(entry->port) : nullptr;
  return port ? port->kind : kInvalidKind;
}

std::string FrameCrosspoints::ChannelName(std::uint32_t number) const {
  const HSAudioChannelEntry* entry = m_state.model.FindAudioSource(number);
  return entry ? to_string(entry->port) + "." + to_string(entry->channel) : to_string(kNone) + ".0";
}

std::uint32_t FrameCrosspoints::TakeChannelstoChannels(std::uint32_t userId, std::uint32_t destPort,
                                                       const HSChannel& video,
                                                       const std::vector<HSChannel>& channels) {
  HybridPortModel& model = m_state.model;
  const HSDestPort* dest = model.DestPort(destPort);
  if (!dest || dest->kind == kInvalidKind) return 4;
  // Channels are paired by position and the shorter list decides: 16 channels offered to a
  // destination with 8 use the first 8, and the rest are ignored without an error.
  const std::size_t count = std::min(channels.size(), dest->audio.size());
  std::vector<Entry> entries;
  const HSSourcePort* videoSource = model.SourcePort(video.number);
  // Both ends must carry video. Without a video entry the first audio entry takes position 0, so
  // result 0 may be read as the video status only when this flag is set.
  const bool sendVideo = IsVideoKind(dest->kind) && videoSource && IsVideoKind(videoSource->kind);
  if (sendVideo) entries.push_back({video.level, userId, video.number, destPort});
  std::vector<std::optional<std::size_t>> channelEntry(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t sourceKind = SourceKindOf(channels[k].number);
    if (IsChannelKind(sourceKind) && IsChannelKind(dest->kind)) {
      if (const auto ports = RouterAudioPorts(channels[k].number, dest->audio[k].number)) {
        channelEntry[k] = entries.size();
        entries.push_back({2, userId, ports->first, ports->second});
      }
    } else if ((dest->kind == MADI_ONE && sourceKind == STANDARD) || (dest->kind == STANDARD && sourceKind == MADI_ONE)) {
      m_state.log.LogWithPort(kWarnings, "TakeChannelsToChannels: Received incompatible types that cannot route channel to channel");
    }
  }
  if (entries.empty()) {
    m_state.log.LogWithPort(kTransactions, "TakeChannelsToChannels: No Valid Takes to Perform");
    return 0;
  }
  const Outcome outcome = SendTakes(entries);
  if (outcome.link != kLinkOk) {
    m_state.log.LogWithPort(kErrors, "TakeChannelstoChannels: Failed sending message to Router.  Error:(" +
                                         to_string(outcome.link) + ") " + LinkStatusText(outcome.link));
    return LinkFailureStatus(outcome.link);
  }
  if (outcome.errorReply) {
    m_state.log.LogWithPort(kErrors, "TakeChannelsToChannels: Router returned Error = " + to_string(outcome.errorStatus));
    return outcome.errorStatus;
  }
  std::uint32_t result = 0;
  if (sendVideo) {
    auto lock = m_state.LockModel();
    const std::uint32_t status = outcome.ResultOf(0).value_or(1);
    if (!lock) {
      m_state.log.LogWithPort(kWarnings, "TakeChannelstoChannels: Unable to obtain mutex.");
      result = 2;
    } else if (status != 0) {
      m_state.log.LogWithPort(kErrors, "TakeChannelstoChannels: Video Src:" + to_string(video.number) + " Dst:" +
                                           to_string(destPort) + " failed to switch! Status =" + Text(status));
      result = status;
    } else if (model.DestPort(destPort)->videoSource != video.number) {
      model.SetVideoSource(destPort, video.number);
      m_state.log.LogWithPort(kTransactions, "Switched video src:" + to_string(video.number) + " to dst:" + to_string(destPort));
    }
  }
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t number = channels[k].number;
    // An unknown source number got no entry when the request was built, since its kind is invalid.
    // It makes the answer 1, while the remaining channels are still handled.
    if (!model.FindAudioSource(number)) {
      m_state.log.LogWithPort(kErrors, "TakeChannelstoChannels: SrcPort:" + to_string(kNone) + " for dst:" +
                                           to_string(destPort) + " is invalid.");
      result = 1;
      continue;
    }
    const std::uint32_t destNumber = dest->audio[k].number;
    // Must be the same test as the one that built the entries. Only such channels have a status to
    // check; the others go straight on to the model step.
    if (IsChannelKind(SourceKindOf(number)) && IsChannelKind(dest->kind)) {
      if (!channelEntry[k]) continue;  // no router audio port: nothing was sent for it
      const std::uint32_t status = outcome.ResultOf(*channelEntry[k]).value_or(1);
      const std::string what = ChannelName(number) + "(" + to_string(number) + ")";
      if (status != 0) {
        m_state.log.LogWithPort(kErrors, "TakeChannelstoChannels: Src:" + what + " DstPort:" + to_string(destPort) +
                                             " switch failed. Stat" + Text(status));
        result = status;
        continue;
      }
      m_state.log.LogWithPort(kTransactions, "Switched audio src:" + ChannelName(number) + " (" + to_string(number) +
                                                 ") to dstPort:" + to_string(destPort) + " ch(" + to_string(destNumber) + ")");
    }
    // The lock is not waited for when the model already shows this source.
    if (model.DestPort(destPort)->audio[k].source == number) continue;
    auto lock = m_state.LockModel();
    if (!lock) {
      m_state.log.LogWithPort(kWarnings, "TakeChannelstoChannels: Failed to obtain mutex!");
      result = 2;
      continue;
    }
    model.SetAudioSource(destNumber, number);
  }
  return result;
}

std::uint32_t FrameCrosspoints::TakeChannelsToReEmbedder(std::uint32_t userId, const HSChannel& video,
                                                         const std::vector<HSChannel>& channels,
                                                         std::uint32_t reEmbedderPort) {
  HybridPortModel& model = m_state.model;
  const HSDestPort* dest = model.DestPort(reEmbedderPort);
  if (!dest || dest->kind == kInvalidKind) return 4;
  // The video entry is always sent and always first, without a check of port kinds, so result 0 is
  // the video status here in every case.
  std::vector<Entry> entries{{video.level, userId, video.number, reEmbedderPort}};
  const std::size_t count = std::min(channels.size(), dest->audio.size());
  std::vector<std::optional<std::size_t>> channelEntry(count);
  for (std::size_t j = 0; j < count; ++j) {
    if (const auto ports = RouterAudioPorts(channels[j].number, dest->audio[j].number)) {
      channelEntry[j] = entries.size();
      entries.push_back({2, userId, ports->first, ports->second});
    }
  }
  const Outcome outcome = SendTakes(entries);
  if (outcome.link != kLinkOk) return LinkFailureStatus(outcome.link);
  if (outcome.errorReply) {
    m_state.log.LogWithPort(kErrors, "TakeChannelsToReEmbedder: Received Error from Router = " + to_string(outcome.errorStatus));
    return outcome.errorStatus;
  }
  const std::string prefix = to_string(m_state.log.Port()) + ": Take to Embedder";
  std::uint32_t result = 0;
  // Gathers what has really been entered, starting with no video. It reaches the model's
  // re-embedder table only at the end, if nothing failed.
  ReEmbedderSources recorded{kNone, {}};
  const std::uint32_t videoStatus = outcome.ResultOf(0).value_or(1);
  if (videoStatus != 0) {
    m_state.log.Log(kErrors, prefix + ":" + to_string(reEmbedderPort) + " failed for video src " +
                                 to_string(video.number) + ".  Err:" + Text(videoStatus));
    result = videoStatus;
  } else if (auto lock = m_state.LockModel()) {
    model.SetVideoSource(reEmbedderPort, video.number);
    recorded.video = video.number;
  } else {
    m_state.log.Log(kErrors, prefix + " failed obtain MatrixMapMutex! - aborting");
    result = 2;
  }
  for (std::size_t j = 0; j < count; ++j) {
    if (!channelEntry[j]) continue;
    const std::uint32_t number = channels[j].number;
    const std::uint32_t status = outcome.ResultOf(*channelEntry[j]).value_or(1);
    if (status != 0) {
      m_state.log.Log(kErrors, prefix + ":" + to_string(reEmbedderPort) + " failed for audio src " + to_string(number) +
                                   "(" + ChannelName(number) + ").  Err:" + Text(status));
      result = status;
      recorded.video = kNone;
      continue;
    }
    auto lock = m_state.LockModel();
    if (!lock) {
      m_state.log.Log(kErrors, prefix + " failed obtain MatrixMapMutex! - aborting");
      result = 2;
      continue;
    }
    model.SetAudioSource(dest->audio[j].number, number);
    recorded.audio.push_back(number);
  }
  // After any failure the earlier record stays as it was. Only a port already in the table is
  // updated; a take to another port adds no entry.
  if (result == 0) {
    if (auto it = model.reEmbedders.find(reEmbedderPort); it != model.reEmbedders.end()) it->second = recorded;
  }
  return result;
}

std::uint32_t FrameCrosspoints::TakeFreeSourceToChannels(std::uint32_t userId, FreeSourceKind kind,
                                                         const std::vector<std::uint32_t>& dests) {
  HybridPortModel& model = m_state.model;
  const std::string port = to_string(m_state.log.Port());
  const std::uint32_t freeSourcePort = model.freeSource;
  const HSSourcePort* freeSource = model.SourcePort(freeSourcePort);
  std::uint32_t result = 0;
  std::vector<Entry> entries;
  // This list and the next run parallel to dests, so a skipped destination keeps its place and the
  // loop over the results can use the same index.
  std::vector<std::optional<std::size_t>> entryOf(dests.size());
  std::vector<std::uint32_t> freeChannelOf(dests.size(), kNoSource);  // HS number of the free-source channel
  for (std::size_t i = 0; i < dests.size(); ++i) {
    if (kind == FreeSourceKind::kVideoPorts) {
      entryOf[i] = entries.size();
      entries.push_back({1, userId, freeSourcePort, dests[i]});
      continue;
    }
    const HSAudioChannelEntry* dest = model.FindAudioDest(dests[i]);
    if (!dest || dest->port == kNone) {
      m_state.log.Log(kWarnings, port + ": Invalid Destination:" + to_string(dests[i]) + " in TakeFreeSourceToChannels");
      result = 4;
      continue;
    }
    if (!freeSource || !IsChannelKind(freeSource->kind)) {
      m_state.log.Log(kWarnings, port + ": FREE SOURCE value:" + to_string(freeSourcePort) +
                                     " does not include individual audio - could not clear channel");
      result = 3;
      continue;
    }
    // Destination channels count from 1, the list from 0. On a HYBRID free source the index wraps
    // after kChannelsPerPort: channel 1 gives index 0, and so does channel kChannelsPerPort + 1. A
    // MADI ONE source is used without wrapping.
    const std::size_t channel = freeSource->kind == HYBRID ? (dest->channel - 1) % kChannelsPerPort : dest->channel - 1;
    // A channel the free source does not have is passed over without changing the status.
    if (channel >= freeSource->audio.size()) continue;
    freeChannelOf[i] = freeSource->audio[channel].number;
    if (const auto ports = RouterAudioPorts(freeChannelOf[i], dests[i])) {
      entryOf[i] = entries.size();
      entries.push_back({2, userId, ports->first, ports->second});
    }
  }
  if (entries.empty()) {
    m_state.log.LogWithPort(kTransactions, "TakeFreeSourceToChannels: No Valid Takes to Perform");
    // Answers what the loop has noted rather than 0, so a list holding only an invalid destination
    // still reports 4.
    return result;
  }
  const Outcome outcome = SendTakes(entries);
  if (outcome.link != kLinkOk) {
    m_state.log.LogWithPort(kErrors, "TakeFreeSourceToChannels: Failed sending message to Router.  Error:" +
                                         LinkStatusText(outcome.link));
    return LinkFailureStatus(outcome.link);
  }
  if (outcome.errorReply) {
    m_state.log.LogWithPort(kErrors, "TakeFreeSourceToChannels: Router returned Error = " + to_string(outcome.errorStatus));
    return outcome.errorStatus;
  }
  for (std::size_t i = 0; i < dests.size(); ++i) {
    if (!entryOf[i]) continue;
    const std::uint32_t status = outcome.ResultOf(*entryOf[i]).value_or(1);
    auto lock = m_state.LockModel();
    if (!lock) {
      m_state.log.LogWithPort(kWarnings, kind == FreeSourceKind::kVideoPorts ? "TakeFreeSourceToChannels: Unable to obtain mutex."
                                                                            : "TakeFreeSourceToChannels: Failed to obtain mutex!");
      result = 2;
      continue;
    }
    if (kind == FreeSourceKind::kVideoPorts) {
      const HSDestPort* dest = model.DestPort(dests[i]);
      if (status != 0) {
        m_state.log.LogWithPort(kErrors, "TakeFreeSourceToChannels: Video Src:" + to_string(freeSourcePort) + " Dst:" +
                                             to_string(dests[i]) + " failed to switch! UsrID = :" + to_string(userId) +
                                             " Status =" + Text(status));
        result = status;
      } else if (dest && dest->videoSource != freeSourcePort) {
        model.SetVideoSource(dests[i], freeSourcePort);
      }
      if (auto re = model.reEmbedders.find(dests[i]); re != model.reEmbedders.end()) re->second.video = freeSourcePort;
      continue;
    }
    if (status != 0) {
      m_state.log.LogWithPort(kErrors, "TakeFreeSourceToChannels: Free Src:" + ChannelName(freeChannelOf[i]) + " DstPort:" +
                                           to_string(dests[i]) + " failed to switch. UsrID = :" + to_string(userId) +
                                           " Status = " + Text(status));
      result = status;
      continue;
    }
    const HSDestChannel* channel = model.DestChannel(dests[i]);
    // The model is written only when the source really changes.
    if (channel && channel->source != freeChannelOf[i]) model.SetAudioSource(dests[i], freeChannelOf[i]);
    // The entry was found when the request was built, as only such destinations received an audio
    // entry.
    const HSAudioChannelEntry* dest = model.FindAudioDest(dests[i]);
    if (auto re = model.reEmbedders.find(dest->port); re != model.reEmbedders.end() && dest->channel >= 1) {
      std::vector<std::uint32_t>& audio = re->second.audio;
      // Fills the gap so that the index stays channel - 1. For channel 5 and a record of 2 sources
      // the list grows to 5: indexes 2 and 3 hold kNoSource, and index 4 receives the free
      // channel.
      if (audio.size() < dest->channel) audio.resize(dest->channel, kNoSource);
      audio[dest->channel - 1] = freeChannelOf[i];
    }
  }
  return result;
}

}  // namespace lx::hybrid
