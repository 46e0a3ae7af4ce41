/*
 * Carries out one take to one destination port by passing a Call record through a fixed series of
 * steps: settle the video source, count and list the audio channels, judge whether the chosen port
 * already carries them in place, and swap in channels returned by disembedders where it does not.
 * Later steps read fields that earlier ones fill, so their order matters. Frame operations follow
 * the signal path: disembedders first, then a re-embedder if a standard destination needs one,
 * then the destination itself. New disembedder use is recorded in the shared router model, where
 * later takes find it.
 */
#include "HybridTake.h"

#include <string>

#include "Server/Hybrid/Frame/HybridStatus.h"

namespace lx::hybrid {
namespace {

using std::to_string;

// True for ports whose audio is handled channel by channel. MADI_TWO is not among them: such a
// destination gets a channel count of 0 and ends in a plain port take in
// FinishStandardDestination.
bool IsChannelKind(std::int32_t kind) { return kind == HYBRID || kind == MADI_ONE; }

}  // namespace

// Keeps references to the destination record, the request and the caller's status, so it must not
// outlive the HybridTake call that creates it. A step that writes `status` writes straight to the
// caller's variable.
struct HybridTakeEngine::Call {
  Call(std::uint32_t user, std::uint32_t port, const HSDestPort& d, const HybridTakeRequest& r, std::uint32_t& s)
      : userId(user), destPort(port), dest(d), request(r), status(s) {}

  std::uint32_t userId;
  std::uint32_t destPort;
  const HSDestPort& dest;
  const HybridTakeRequest& request;
  std::uint32_t& status;

  bool channelDest = false;
  bool madiDest = false;
  bool excluded = false;
  std::uint32_t videoFound = kNone;  // the video source the take works from (step 2)
  HSChannel video;                   // the working video record
  std::uint32_t effective = kNone;   // the source port the last step takes to the destination
  std::uint32_t count = 0;
  // Source channels as requested or as routed now. The index in this list is treated as the
  // channel's position at the destination.
  std::vector<HSChannel> channels;
  // The list that is really sent: `channels` with embedded audio replaced by the same channel of a
  // disembedder's returned port. It stays empty when Classify raises neither flag.
  std::vector<HSChannel> final;
  // Ports that the requested or currently routed channels come from; a disembedder carrying one of
  // them is not taken over.
  std::set<std::uint32_t> usedSources;
  // Units claimed during this take. They may feed nothing until the last step, so without this set
  // a later channel could claim the same unit as free.
  std::set<std::uint32_t> disembeddersOfThisCall;
  bool individualAudio = false;
  bool needsProcessing = false;
  // Range of audio numbers that belong to the video source; lo and hi mean something only when
  // haveRange is true.
  bool haveRange = false;
  std::uint32_t lo = 0, hi = 0;

  // No channel is ever numbered from the 0 of a destination without audio, because CountChannels
  // then limits the count to 0.
  std::uint32_t FirstDestNumber() const { return dest.audio.empty() ? 0 : dest.audio.front().number; }
};

bool HybridTakeEngine::HybridTake(std::uint32_t userId, std::uint32_t destPort, const HybridTakeRequest& request,
                                  std::uint32_t& status) {
  status = 2;
  const HSDestPort* dest = m_state.model.DestPort(destPort);
  if (!dest) {
    status = 4;
    return false;
  }
  Call call(userId, destPort, *dest, request, status);
  DescribeDestination(call);
  ChooseVideo(call);
  CountChannels(call);
  BuildChannelList(call);
  if (call.madiDest) {
    // The video is dropped for a MADI ONE destination. With `effective` at kNone, Classify picks
    // the port of the first known channel as the source to take.
    call.video.number = kNone;
    call.effective = kNone;
  } else {
    call.effective = call.video.number;
    // Asked for only once the video is settled, and not at all when there are no channels to
    // compare with the range.
    if (call.count > 0) call.haveRange = m_core.GetAudioChannelRange(PortSide::kSource, call.video.number, call.lo, call.hi);
  }
  Classify(call);
  if (!BuildFinalList(call)) return false;
  return call.channelDest ? FinishChannelDestination(call) : FinishStandardDestination(call);
}

void HybridTakeEngine::DescribeDestination(Call& call) const {
  const std::int32_t kind = call.dest.kind;
  call.channelDest = IsChannelKind(kind);
  call.madiDest = kind == MADI_ONE;
  std::string line = "HybridTake: Destination " + to_string(call.destPort) +
                     (kind == MADI_ONE ? " is MADI ONE" : kind == HYBRID ? " is HYBRID" : " is STANDARD");
  if (call.dest.flags & HSF_TL) line += " and TL";
  if (call.dest.flags & HSF_VO) line += " and VO";
  m_state.log.LogWithPort(kTransactions, line);
}

// A requested source wins. Without one, a MADI ONE destination goes without video, and other
// destinations keep the source routed to them now so that the audio can be checked against it.
void HybridTakeEngine::ChooseVideo(Call& call) const {
  const HybridPortModel& model = m_state.model;
  const std::uint32_t v = call.request.videoSource;
  bool sourceTL = false, sourceEO = false;
  if (v != 0 && v != kNone) {
    // Number and videoFound are set even if the model has no record for the port; the number is
    // then all that is known about the video.
    call.videoFound = v;
    call.video.number = v;
    const HSSourcePort* source = model.SourcePort(v);
    if (source) call.video = source->video;
    if (source && source->kind == MADI_ONE) {
      m_state.log.LogWithPort(kTransactions, "HybridTake: Video Source = " + to_string(v) + " (MADI) - not valid!!");
    } else {
      std::string line = "HybridTake: Video Source = " + to_string(v) +
                         (source && source->kind == HYBRID ? " (HYBRID)" : " (STANDARD)");
      const std::int32_t flags = source ? source->flags : 0;
      if (flags & HSF_TL) line += " and TL";
      if (flags & HSF_VO) line += " and VO";
      if (flags & HSF_EO) line += " and EO";
      m_state.log.LogWithPort(kTransactions, line);
    }
    sourceTL = source && (source->flags & HSF_TL);
    sourceEO = source && (source->flags & HSF_EO);
  } else if (call.madiDest) {
    call.video.number = kNone;
    m_state.log.LogWithPort(kTransactions, "HybridTake: Destination is MADI - no video");
  } else {
    std::uint32_t traced = call.dest.videoSource;
    m_core.CheckToSeeIfSpecial(SignalForm::kVideo, call.destPort, traced);
    // This test has to come before the lookup further down, which uses the port's record without a
    // null check.
    if (IsNoNumber(traced) || !model.IsValidSourcePort(traced)) {
      call.video = HSChannel{};
      call.video.number = kNone;
      m_state.log.LogWithPort(kTransactions, "HybridTake: Video Source currently routed to destination is INVALID");
    } else {
      call.videoFound = traced;
      call.video = model.SourcePort(traced)->video;
      m_state.log.LogWithPort(kTransactions, "HybridTake: Video Source not defined - using video src " +
                                                 to_string(traced) + " currently routed to destination");
    }
  }
  // sourceTL and sourceEO stay false unless the request names a video source, so the first two
  // rules cannot apply to an audio-only take, while the DVO rule looks at the destination alone.
  // An excluded take gets a channel count of 0 and so moves as a whole port.
  const std::uint32_t mask = m_state.exclusionMask;
  const bool destTL = call.dest.flags & HSF_TL, destVO = call.dest.flags & HSF_VO;
  if ((mask & ZRK_EX_STL_AND_DTL) && sourceTL && destTL) {
    m_state.log.LogWithPort(kTransactions, "Not checking audio due to ZRK_EX_STL_AND_DTL");
    call.excluded = true;
  }
  if ((mask & ZRK_EX_EO_SRC) && sourceEO) {
    m_state.log.LogWithPort(kTransactions, "Not checking audio due to ZRK_EX_EO_SRC");
    call.excluded = true;
  }
  if ((mask & ZRK_EX_DVO) && destVO) {
    m_state.log.LogWithPort(kTransactions, "Not checking audio due to ZRK_EX_DVO");
    call.excluded = true;
  }
}

// For MADI ONE the count runs from the first destination number to the highest one requested. With
// a first number of 101 and takes for 103 and 105 it is 105 - 101 + 1 = 5, and the channels not
// named are filled from the present routing. A highest number below the first gives 0, which
// avoids an unsigned wrap.
void HybridTakeEngine::CountChannels(Call& call) const {
  if (call.excluded) {
    call.count = 0;
  } else if (call.dest.kind == MADI_ONE) {
    // As many channels as the highest one the request names; none without audio takes.
    call.count = call.request.audio.empty() || call.request.audio.rbegin()->first < call.FirstDestNumber()
                     ? 0
                     : call.request.audio.rbegin()->first - call.FirstDestNumber() + 1;
  } else if (call.dest.kind == MADI_TWO) {
    call.count = 0;
  } else {
    call.count = m_state.model.configuredChannels;
  }
  // Keeps dest.audio[i] within bounds in BuildChannelList, which runs up to this count.
  call.count = std::min<std::uint32_t>(call.count, static_cast<std::uint32_t>(call.dest.audio.size()));
  m_state.log.LogWithPort(kAllEvents, "HybridTake: Audio channel count = " + to_string(call.count));
}

// Tries up to three sources for each channel: the requested one, the one routed now, then
// FreeSource. Destination numbers are taken to follow the first one without gaps.
void HybridTakeEngine::BuildChannelList(Call& call) const {
  HybridPortModel& model = m_state.model;
  // Adds a channel only when its entry, its port and its record are all known. A false result
  // leaves the list unchanged, so the next candidate can be tried for the same position.
  const auto append = [&](std::uint32_t number) {
    const HSAudioChannelEntry* entry = model.FindAudioSource(number);
    if (!entry || !model.IsValidSourcePort(entry->port)) return false;
    HSChannel* channel = model.SourceChannel(number);
    if (!channel) return false;
    call.channels.push_back(*channel);
    call.usedSources.insert(entry->port);
    return true;
  };
  std::uint32_t invalid = 0;
  const HSSourcePort* freeSource = model.SourcePort(model.freeSource);
  for (std::uint32_t i = 0; i < call.count; ++i) {
    const std::uint32_t a = call.FirstDestNumber() + i;
    if (const auto it = call.request.audio.find(a); it != call.request.audio.end() && append(it->second)) continue;
    // Reached when the request does not name this channel or names a source that cannot be used;
    // both fall back to the present routing.
    const std::uint32_t current = call.dest.audio[i].source;
    if (current == kNoSource) {
      m_state.log.LogWithPort(kWarnings, "source channel is UNKNOWN_SOURCE");
    } else {
      std::uint32_t traced = current;
      m_core.CheckToSeeIfSpecial(SignalForm::kAudio, a, traced);
      if (append(traced)) continue;
    }
    ++invalid;
    if (!freeSource || freeSource->kind == kInvalidKind || freeSource->audio.empty()) {
      m_state.log.LogWithPort(kWarnings, "FreeSource is Out Of Range of Input Ports");
      continue;
    }
    // The index starts over after configuredChannels and stops at FreeSource's last channel. With
    // 16 configured and 8 in FreeSource, i = 18 gives 18 % 16 = 2, and i = 10 gives min(10, 7) =
    // 7.
    const std::size_t channel = i % m_state.model.configuredChannels;
    call.channels.push_back(freeSource->audio[std::min(channel, freeSource->audio.size() - 1)]);
  }
  if (invalid > 0) {
    m_state.log.Log(kWarnings, "During Take - the number of Invalid Input Channels = " + to_string(invalid) +
                                   " :using FreeSource to fill in for these channels");
  }
}

// Decides whether one port take can deliver the list as it stands; it can when both flags stay
// false. The loop stops at the first channel that needs processing, so individualAudio may stay
// false although a later channel comes from a HYBRID or MADI ONE port. Code that asks whether
// audio needs separate handling must test both flags.
void HybridTakeEngine::Classify(Call& call) const {
  const HybridPortModel& model = m_state.model;
  for (std::size_t position = 0; position < call.channels.size() && !call.needsProcessing; ++position) {
    const std::uint32_t s = call.channels[position].number;
    const HSAudioChannelEntry* entry = model.FindAudioSource(s);
    const std::uint32_t port = entry ? entry->port : kNone;
    if (call.effective == kNone) call.effective = port;
    const HSSourcePort* source = model.SourcePort(port);
    if (!entry || !source) {
      m_state.log.LogWithPort(kWarnings, " Take: Video Source is not valid.");
      continue;
    }
    if (IsChannelKind(source->kind)) {
      call.individualAudio = true;
      // Individual audio from the video's own port needs no core unit; from another port it forces
      // the processing path.
      if (!call.madiDest && port != call.video.number) {
        call.needsProcessing = true;
        m_state.log.LogWithPort(kAllEvents, "Hybrid audio does not match video channel");
      }
    } else if (call.madiDest) {
      // Audio of a standard port is embedded in its signal, so a MADI ONE destination can get it
      // only through a disembedder.
      call.needsProcessing = true;
    } else if (!call.haveRange || s < call.lo || s > call.hi) {
      m_state.log.LogWithPort(kAllEvents, "HybridTake: Disembedder Needed: Audio Src :" + to_string(s) +
                                              "out of range (" + to_string(call.lo) + " - " + to_string(call.hi) + ")");
      call.needsProcessing = true;
    } else if (entry->channel - 1 != position) {
      // Channels count from 1 and positions from 0, so channel 3 belongs at position 2. Anywhere
      // else, taking the whole port would deliver it in the wrong place.
      m_state.log.LogWithPort(kAllEvents, "HybridTake: Disembedder Needed: out of order: Audio Src :" + to_string(s) +
                                              "out of order");
      call.needsProcessing = true;
    }
  }
}

// Once one channel needs processing, the whole list is worked through, and valid channels from
// standard ports go through a disembedder even if they were in range and in order. On a false
// return call.status holds the reason, and disembedder takes made for earlier channels are not
// undone here.
bool HybridTakeEngine::BuildFinalList(Call& call) {
  HybridPortModel& model = m_state.model;
  if (!call.needsProcessing) {
    if (call.individualAudio) call.final = call.channels;
    return true;
  }
  for (std::size_t position = 0; position < call.channels.size(); ++position) {
    const std::uint32_t listed = call.channels[position].number;
    std::uint32_t traced = listed;
    m_core.CheckToSeeIfSpecial(SignalForm::kAudio, kNoSource, traced);
    const HSAudioChannelEntry* entry = model.FindAudioSource(traced);
    const HSSourcePort* source = entry ? model.SourcePort(entry->port) : nullptr;
    HSChannel* channel = model.SourceChannel(traced);
    if (!source || source->kind == kInvalidKind || !channel) {
      m_state.log.LogWithPort(kWarnings, "Take: Audio Source Port is INVALID");
      continue;
    }
    if (IsChannelKind(source->kind)) {
      call.final.push_back(*channel);
    } else if (!TakeThroughDisembedder(call, entry->port, traced, position, listed)) {
      return false;
    }
  }
  return true;
}

// A destination set of at most one entry that, when it has one, is `wanted` or reaches it
// through the core unit it feeds; `found` tells whether it reached `wanted`.
bool HybridTakeEngine::DisembedderServesOnlyThis(const Call& call, std::uint32_t returnedPort, std::size_t position,
                                                 std::uint32_t channel) const {
  // An idle returned port gives false, since nothing is found; the search for free units in
  // TakeThroughDisembedder covers that case. A second destination, or one that is not this take's,
  // also gives false, because giving the unit a new source would change what that destination
  // receives.
  const HybridPortModel& model = m_state.model;
  const HSSourcePort* returned = model.SourcePort(returnedPort);
  if (!returned) return false;
  bool found = false;
  // Whether `number` (an HS audio destination) is fed by the source tied to core destination `via`.
  const auto reachesThroughCore = [&](std::uint32_t via, std::size_t index, std::uint32_t wantedNumber) {
    const HSDestPort* core = model.DestPort(via);
    const HSSourcePort* tied = core && (core->flags & HSF_CORE) ? model.SourcePort(core->tiedTo) : nullptr;
    return tied && index < tied->audio.size() && tied->audio[index].destinations.count(wantedNumber) > 0;
  };
  const DestinationSet& videoDests = returned->video.destinations;
  if (videoDests.size() > 1) return false;
  if (videoDests.size() == 1) {
    const std::uint32_t d = *videoDests.begin();
    const HSDestPort* fed = model.DestPort(d);
    const HSSourcePort* tied = fed ? model.SourcePort(fed->tiedTo) : nullptr;
    // Behind a further core unit, the channel is looked up by its destination position if that
    // unit returns on a MADI ONE port, otherwise by its source channel. Source channel 3 at
    // position 7 gives index 7 or 2.
    const std::size_t index = tied && tied->kind == MADI_ONE ? position : channel - 1;
    if (d == call.destPort) {
      found = true;
    } else if (reachesThroughCore(d, index, call.FirstDestNumber() + static_cast<std::uint32_t>(position))) {
      found = true;
    } else {
      return false;
    }
  }
  for (std::size_t i = 0; i < kChannelsPerPort && i < returned->audio.size(); ++i) {
    const DestinationSet& dests = returned->audio[i].destinations;
    if (dests.size() > 1) return false;
    if (dests.empty()) continue;
    const std::uint32_t x = *dests.begin();
    // Audio counts as this take's only at the same index: returned channel i must feed channel i
    // of the destination, directly or through a core unit.
    const bool direct = i < call.dest.audio.size() && call.dest.audio[i].number == x;
    const HSAudioChannelEntry* fed = model.FindAudioDest(x);
    const bool throughCore =
        !direct && fed && i < call.dest.audio.size() && reachesThroughCore(fed->port, i, call.dest.audio[i].number);
    if (!direct && !throughCore) return false;
    found = true;
  }
  return found;
}

// Looks for a unit in order of least disturbance: one already carrying the port, which needs no
// frame operation, then one serving this destination alone, then one that feeds nothing. The
// caller must have found `number` in the model, as its entry is read without a null check.
// `listedNumber` appears only in the error log.
bool HybridTakeEngine::TakeThroughDisembedder(Call& call, std::uint32_t port, std::uint32_t number,
                                              std::size_t position, std::uint32_t listedNumber) {
  HybridPortModel& model = m_state.model;
  const std::uint32_t channel = model.FindAudioSource(number)->channel;
  // The source port on which the disembedder's output comes back, or 0 when the model has no such
  // destination port.
  const auto returnedOf = [&](std::uint32_t disembedder) {
    const HSDestPort* d = model.DestPort(disembedder);
    return d ? d->tiedTo : 0;
  };
  // Swaps a channel for its counterpart on the returned port: channel 3 becomes t->audio[2]. If
  // the port also supplies the video, the video moves to the returned port too, so NeedsReEmbedder
  // can find both together. Without copyVideoRecord only the video's number changes.
  const auto useReturned = [&](std::uint32_t disembedder, bool copyVideoRecord) {
    const std::uint32_t returned = returnedOf(disembedder);
    const HSSourcePort* t = model.SourcePort(returned);
    call.effective = returned;
    if (t && channel >= 1 && channel <= t->audio.size()) call.final.push_back(t->audio[channel - 1]);
    call.disembeddersOfThisCall.insert(disembedder);
    if (port == call.videoFound && t) {
      if (copyVideoRecord) {
        call.video = t->video;
      } else {
        call.video.number = returned;
      }
    }
  };
  for (const auto& [k, carried] : model.disembedders) {
    if (carried != port) continue;
    m_state.log.LogWithPort(kTransactions, "HybridTake: Port: " + to_string(port) + " (channel:" + to_string(number) +
                                               ") already being disembedded to " + to_string(k));
    useReturned(k, true);
    return true;
  }
  // 0 means that no unit is chosen yet, so units in the model must have other numbers.
  std::uint32_t chosen = 0;
  bool takeOver = false;
  for (const auto& [k, carried] : model.disembedders) {
    // The usedSources test spares a unit whose present source this same take still draws on.
    if (call.usedSources.count(carried) == 0 && DisembedderServesOnlyThis(call, returnedOf(k), position, channel)) {
      chosen = k;
      takeOver = true;
      m_state.log.LogWithPort(kTransactions, "HybridTake: Reusing Disembedder:" + to_string(k) + " for source:" + to_string(port));
      break;
    }
  }
  for (const auto& [k, carried] : model.disembedders) {
    if (chosen != 0) break;
    if (call.disembeddersOfThisCall.count(k) == 0 && m_core.FeedsNothing(returnedOf(k))) {
      chosen = k;
      m_state.log.LogWithPort(kTransactions, "HybridTake: Found an available disembedder: " + to_string(k));
    }
  }
  if (chosen == 0) {
    m_state.log.LogWithPort(kErrors, "HybridTake: Disembedder UNAVAILABLE for source port:" + to_string(port) +
                                         " Audio Channel:" + to_string(listedNumber));
    call.status = 46;
    return false;
  }
  call.status = m_crosspoints.TakePortToPort(call.userId, port, chosen);
  const std::string what = to_string(port) + " to disembedder: " + to_string(chosen);
  if (call.status != 0) {
    m_state.log.LogWithPort(kErrors, std::string(takeOver ? "HybridTake: TakePortToPort src port: "
                                                          : "HybridTake: Failed - TakePortToPort src port: ") +
                                         what + " Status:(" + to_string(call.status) + "):" + HybridStatusText(call.status));
    return false;
  }
  m_state.log.LogWithPort(kTransactions, "HybridTake: Successfully took source port: " + what);
  // Written only after the port take succeeded. Later channels from the same port then match in
  // the first loop and share the unit, so two channels of port 12 cost one disembedder.
  model.disembedders[chosen] = port;
  useReturned(chosen, false);
  return true;
}

bool HybridTakeEngine::FinishChannelDestination(Call& call) {
  const std::string dst = to_string(call.destPort);
  const bool vo = (m_state.exclusionMask & ZRK_EX_DVO) && (call.dest.flags & HSF_VO);
  // With neither flag set `final` is empty and the whole port is taken. Excluded takes end here as
  // well, since a count of 0 leaves Classify nothing to flag.
  if ((!call.individualAudio && !call.needsProcessing) || vo) {
    call.status = m_crosspoints.TakePortToPort(call.userId, call.effective, call.destPort);
    const std::string src = to_string(call.effective);
    if (call.status == 0) {
      m_state.log.LogWithPort(kTransactions, "HybridTake: TakePortToPort Succeeded for dst: " + dst + " src: " + src);
    } else {
      m_state.log.LogWithPort(kErrors, "HybridTake: Failed TakePortToPort Hybrid dst: " + dst + " src: " + src +
                                           " Status:" + HybridStatusText(call.status));
    }
    return call.status == 0;
  }
  // Video and audio list go out in one operation; this kind of destination accepts separate
  // channels, so no re-embedder is involved.
  call.status = m_crosspoints.TakeChannelstoChannels(call.userId, call.destPort, call.video, call.final);
  if (call.status == 0) {
    m_state.log.LogWithPort(kTransactions, "HybridTake: TakeChannelstoChannels to dst: " + dst + " succeeded");
  } else {
    m_state.log.LogWithPort(kErrors, "HybridTake: Failed TakeChannelstoChannels - HybridDst: " + dst + " Status:" +
                                         HybridStatusText(call.status));
  }
  return call.status == 0;
}

// Judges `final` rather than the original request: after disembedding, the channels may all sit on
// one returned port in the right order, and a plain take of that port is then enough.
bool HybridTakeEngine::NeedsReEmbedder(const Call& call) const {
  if (call.excluded || (!call.individualAudio && !call.needsProcessing)) return false;
  std::uint32_t lo = 0, hi = 0;
  // Asked again instead of using call.lo and call.hi, because useReturned may have moved the video
  // to another port.
  const bool haveRange = m_core.GetAudioChannelRange(PortSide::kSource, call.video.number, lo, hi);
  for (std::size_t position = 0; position < call.final.size(); ++position) {
    const std::uint32_t s = call.final[position].number;
    if (s > kMadiNumberBase) return true;
    if (!haveRange || s < lo || s > hi) {
      m_state.log.LogWithPort(kAllEvents, "HybridTake: Reemebedder needed for source: " + to_string(s) +
                                              " out of range (" + to_string(lo) + " - " + to_string(hi) + ")");
      return true;
    }
    const HSAudioChannelEntry* entry = m_state.model.FindAudioSource(s);
    // final[0] must be channel 1, final[1] channel 2 and so on; a swapped or skipped channel calls
    // for a re-embedder.
    if (!entry || entry->channel != position + 1) {
      m_state.log.LogWithPort(kAllEvents, "HybridTake: Reemebedder needed for source: " + to_string(s) + " out of order");
      return true;
    }
  }
  return false;
}

bool HybridTakeEngine::FinishStandardDestination(Call& call) {
  HybridPortModel& model = m_state.model;
  const auto returnedOf = [&](std::uint32_t reEmbedder) {
    const HSDestPort* d = model.DestPort(reEmbedder);
    return d ? d->tiedTo : 0;
  };
  if (NeedsReEmbedder(call)) {
    std::vector<std::uint32_t> wanted;
    for (const HSChannel& c : call.final) wanted.push_back(c.number);
    std::uint32_t chosen = 0;
    bool alreadyCarried = false;
    // An exact match of video and ordered audio numbers ends the search. Until one turns up, a
    // unit whose returned video goes to this destination alone is noted, as refilling it changes
    // no other video destination.
    for (const auto& [r, record] : model.reEmbedders) {
      const HSSourcePort* returned = model.SourcePort(returnedOf(r));
      if (returned && returned->video.destinations == DestinationSet{call.destPort}) chosen = r;
      if (record.video == call.video.number && record.audio == wanted) {
        m_state.log.LogWithPort(kTransactions, "HybridTake: Srcs already being reembedded to reembedder: " + to_string(r));
        chosen = r;
        alreadyCarried = true;
        break;
      }
    }
    for (const auto& [r, record] : model.reEmbedders) {
      if (chosen != 0) break;
      if (m_core.FeedsNothing(returnedOf(r))) chosen = r;
    }
    if (chosen == 0) {
      m_state.log.LogWithPort(kErrors, "Could not complete take! No RE-Embedders available!");
      call.status = 47;
      return false;
    }
    // A matching unit already holds these signals, so it is not filled again and only its returned
    // port is routed. Otherwise the unit is filled first, and a failure returns before the take to
    // the destination is issued.
    if (!alreadyCarried) {
      m_state.log.LogWithPort(kTransactions, "HybridTake: Found an available reembedder: " + to_string(chosen));
      call.status = m_crosspoints.TakeChannelsToReEmbedder(call.userId, call.video, call.final, chosen);
      if (call.status != 0) {
        m_state.log.LogWithPort(kErrors, "HybridTake: TakeChannelsToReEmbedder: " + to_string(chosen) + " failed! - status:" +
                                             to_string(call.status) + ":" + HybridStatusText(call.status));
        return false;
      }
      m_state.log.LogWithPort(kTransactions, "HybridTake: Took Channels to Reembedder: " + to_string(chosen));
    }
    call.effective = returnedOf(chosen);
  } else {
    // By now this may be a disembedder's returned port, in which case the destination is fed from
    // there and not from the original source.
    call.effective = call.video.number;
  }
  call.status = m_crosspoints.TakePortToPort(call.userId, call.effective, call.destPort);
  if (call.status != 0) {
    m_state.log.LogWithPort(kErrors, "HybridTake: Failed TakePortToPort -std: " + to_string(call.effective) + " to std: " +
                                         to_string(call.destPort) + " Status:" + HybridStatusText(call.status));
    return false;
  }
  m_state.log.LogWithPort(kTransactions, "HybridTake: Took Port: " + to_string(call.effective) + " to Port: " +
                                             to_string(call.destPort));
  return true;
}

}  // namespace lx::hybrid
