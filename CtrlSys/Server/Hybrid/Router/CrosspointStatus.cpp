#include "CrosspointStatus.h"

#include <string>
#include <vector>

#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::hybrid {
namespace {

using std::to_string;

constexpr std::uint32_t kInvalidSourceStatus = 3;
constexpr std::uint32_t kInvalidDestStatus = 4;
constexpr std::uint32_t kNotActiveStatus = 20;
constexpr std::uint32_t kBypassed = 41;

}  // namespace

std::uint32_t CrosspointStatus::GetXPTsFromRouter(std::uint32_t& frameStatus) {
  frameStatus = 0;
  m_missedUpdate = false;
  if (m_state.stopRequested) return 1;
  const HybridLogger& log = m_state.log;
  if (!m_state.areWeActiveCC) log.LogWithPort(kAllEvents, "Not Active CC: Requesting initial crosspoints from router.");
  const std::vector<HybridLevelInfo> levels = m_state.model.levels;
  log.LogWithPort(kDebug, "The number of levels = " + to_string(levels.size()));
  if (levels.empty()) return 1;
  for (std::size_t index = 0; index < levels.size() && frameStatus != kNotActiveStatus; ++index) {
    const HybridLevelInfo& level = levels[index];
    const std::uint32_t last = level.ctrlrOutputStart + level.endOutput - level.startOutput;
    log.LogWithPort(kDebug, "Level index " + to_string(index) + " contains level ID " + to_string(level.level) +
                                " with a levelsize of " + to_string(last));
    int tries = 0;
    for (std::uint32_t first = level.ctrlrOutputStart; first <= last && first >= level.ctrlrOutputStart;) {
      if (m_state.stopRequested) return 1;
      const std::uint32_t count = std::min(kBlock, last - first + 1);
      const auto request = m_state.link.BuildRequest(kFrameCodeCrosspoints, {level.level, first, count});
      std::vector<std::uint8_t> reply;
      const int link = m_state.link.Exchange(request, reply);
      if (link != kLinkOk) {
        log.LogWithPort(kWarnings, "GetXPTsFromRouter::Trouble sending Hybrid message. Error = " + LinkStatusText(link));
        return static_cast<std::uint32_t>(link);
      }
      const std::uint32_t code = lxep::WordAt(reply, lxep::kCode);
      if (code == lxep::kErrorReply) {
        frameStatus = lxep::WordAt(reply, 5);
        if (frameStatus == kNotActiveStatus) {
          m_state.MarkNotActive();
        } else {
          log.LogWithPort(kWarnings, "Error: Intial router xpts: level " + to_string(level.level) + " signal type: " +
                                         to_string(level.signalType) + " starting index: " + to_string(first) +
                                         " error: " + to_string(frameStatus));
        }
        return 1;
      }
      const std::uint32_t firstDest = lxep::WordAt(reply, 6);
      // Entries beyond what the answer holds are not read.
      const std::uint32_t n = std::min<std::uint32_t>(lxep::WordAt(reply, 7), reply.size() / 4 > 8 ? (reply.size() / 4 - 8) / 2 : 0);
      if (lxep::WordAt(reply, 0) != kFrameSourceId || n == 0) {
        if (++tries >= kBlockTries) return 1;
        continue;
      }
      tries = 0;
      log.Log(kAllEvents, to_string(log.Port()) + ": Hybrid Init: GetXPTSfromRtr: level:" + to_string(level.level) +
                              " startDest:" + to_string(firstDest) + " numdests:" + to_string(n));
      if (!m_state.areWeActiveCC) {
        m_state.areWeActiveCC = true;
        log.LogWithPort(kTransactions, "Setting mbActiveCC = TRUE in HybridInit");
        if (!m_state.crosspointsInitialized) m_state.SignalUpdate();
      }
      for (std::uint32_t k = 0; k < n; ++k) {
        HandlePair(level, lxep::WordAt(reply, 8 + 2 * k), lxep::WordAt(reply, 9 + 2 * k), firstDest + k);
      }
      first += n;
    }
  }
  return m_missedUpdate ? 1 : 0;
}

void CrosspointStatus::HandlePair(const HybridLevelInfo& level, std::uint32_t status, std::uint32_t source,
                                  std::uint32_t dest) {
  const HybridLogger& log = m_state.log;
  const std::string port = to_string(log.Port());
  const std::string where = port + ": HybridInit:GetXPTSfromRtr:level:" + to_string(level.level) + " dst:" +
                            to_string(dest) + " src: " + to_string(source);
  if (status == kInvalidSourceStatus && source != kNoSource) {
    log.Log(kWarnings, where + " SRC is invalid - setting to UNKNOWN internally");
    source = kNoSource;
  } else if (status == kInvalidDestStatus && source != kNoSource) {
    log.Log(kWarnings, where + " DST is invalid - setting src to UNKNOWN internally");
    source = kNoSource;
  } else if (source == 0 || (source & kNone) != 0) {
    log.LogWithPort(kWarnings, "Dest " + to_string(dest) + " = " + to_string(source) + " and is not valid - stat = " +
                                   to_string(status));
    return;
  }
  if (dest == kNoSource || dest < 1) return;
  if (level.level == m_state.videoLevel) {
    HSDestPort* destPort = m_state.model.DestPort(dest);
    if (!destPort) return log.Log(kErrors, port + ": Destination (" + to_string(dest) + ")out of range");
    if (destPort->kind == MADI_ONE || destPort->kind == MADI_TWO) return;
    if (status == kBypassed) {
      log.Log(kSystemEvents, port + "GetXPTS: Dst:" + to_string(dest) + " has embedder in BYPASS MODE - src:" + to_string(source));
    }
    // Other threads read the model meanwhile: it changes only under its lock.
    auto lock = m_state.LockModel();
    if (!lock) {
      m_missedUpdate = true;  // the read does not count as complete
      return log.LogWithPort(kWarnings, "Unable to obtain MatrixMapMutex in GetXPTsFromRouter - unable to update map");
    }
    m_state.model.ApplyVideoCrosspoint(dest, source);
    return;
  }
  // Also at session start, before the router counts as initialised: a take must find the audio
  // the frame really carries, not take it for free and replace it.
  if (!m_state.areWeActiveCC) return;
  std::uint32_t hsSource = source, hsDest = dest, result = 0;
  UnravelAudioXPTStatusFromRTR(status, hsSource, hsDest, result);
  if (result == kBypassed) {
    log.Log(kAllEvents, port + ": Audio Dest:" + to_string(dest) + "(HSD:" + to_string(hsDest) +
                            ") Embedder BYPASSED; src = (HSS:" + to_string(hsSource) + ") -> rtrstat = " + to_string(status));
  } else if (result != 0) {
    log.Log(kAllEvents, port + ": Dest " + to_string(dest) + "(HSD:" + to_string(hsDest) + ") = " + to_string(source) +
                            "(HSS:" + to_string(hsSource) + ") -> stat = (" + HybridStatusText(result) + ")rtrstat:" +
                            HybridStatusText(status));
  }
}

bool CrosspointStatus::UnravelAudioXPTStatusFromRTR(std::uint32_t frameStatus, std::uint32_t& source,
                                                     std::uint32_t& dest, std::uint32_t& status) {
  HybridPortModel& model = m_state.model;
  const HybridLogger& log = m_state.log;
  const std::string unravel = to_string(log.Port()) + ": In UnravelAudioXPTStatusFromRTR: ";
  status = 0;
  std::uint32_t hs = kNoSource;
  std::uint32_t hd = kNoSource;
  const std::uint32_t rd = dest, rs = source;
  bool byVideo = false;
  std::uint32_t videoSource = kNoSource, videoChannel = 0;
  if (const auto it = model.aOutRtrToHs.find(static_cast<std::int32_t>(rd)); it != model.aOutRtrToHs.end()) {
    hd = dest = it->second;
  } else {
    log.LogWithPort(kDebug, "UnravelAudioXPTStatusFromRTR:unable to find router destination " + to_string(rd) +
                                " in mAOutRTRtoHSMap!");
    const HSAudioChannelEntry* entry = model.FindAudioDest(rd);
    const HSDestPort* port = entry ? model.DestPort(entry->port) : nullptr;
    if (entry && !port) {
      log.Log(kWarnings, unravel + "outPort value:" + to_string(entry->port) +
                             ((entry->port & kNone) ? " is INVALID" : " out of range") + ". (dst = " + to_string(rd) + ")");
    }
    if (!port || port->kind != STANDARD) {
      source = kNoSource;
      status = kInvalidDestStatus;
      return false;
    }
    hd = dest = rd;
    byVideo = true;
    videoSource = port->videoSource;
    videoChannel = entry->channel;
  }
  if (byVideo) {
    const HSSourcePort* video = model.IsValidSourcePort(videoSource) ? model.SourcePort(videoSource) : nullptr;
    if (!video || videoChannel > kChannelsPerPort) {
      log.Log(kWarnings, unravel + "vidSrc:" + to_string(videoSource) + " for dest:" + to_string(hd) + " out of range");
    } else if (videoChannel < 1 || videoChannel > video->audio.size()) {
      log.Log(kWarnings, unravel + "outCh:" + to_string(videoChannel) + " out of range");
    } else {
      hs = video->audio[videoChannel - 1].number;
    }
  } else if (rs != kNoSource && (rs & kNone) == 0) {
    if (frameStatus == kBypassed && model.useEffectiveStatus) {
      hs = rs;  // the frame already names the effective source
    } else {
      if (frameStatus == kBypassed) {
        log.LogWithPort(kDebug, "EmbedderBypassed but Not using Effective Status for dst: " + to_string(hd));
      }
      if (const auto it = model.aInRtrToHs.find(static_cast<std::int32_t>(rs)); it != model.aInRtrToHs.end()) {
        hs = it->second;
      } else {
        log.LogWithPort(kDebug, "UnravelAudioXPTStatusFromRTR:unable to find router source " + to_string(rs) +
                                    " in mAInRTRtoHSMap!");
      }
    }
  }
  source = hs;
  if (hs != kNoSource && hs <= kMadiNumberBase && hs > model.audioSrcTable.size()) {
    log.Log(kWarnings, unravel + "HSsrc:" + to_string(hs) + " out of range");
  }
  const HSAudioChannelEntry* destEntry = model.FindAudioDest(hd);
  if (!destEntry || !model.DestPort(destEntry->port)) {
    status = kInvalidDestStatus;
    return false;
  }
  bool updated = false;
  if (auto lock = m_state.LockModel()) {
    UpdateAudioModel(hd, hs);
    updated = true;
  } else {
    log.LogWithPort(kWarnings, "Unable to obtain mutex in UnravelAudioXPTStatusFromRTR");
    m_state.MarkModelStale();
  }
  status = frameStatus == kBypassed ? kBypassed : m_core.CheckToSeeIfSpecial(SignalForm::kAudio, hd, hs);
  source = hs;
  dest = hd;
  return updated;
}

void CrosspointStatus::UpdateAudioModel(std::uint32_t hsDest, std::uint32_t hsSource) {
  HybridPortModel& model = m_state.model;
  const HSDestChannel* channel = model.DestChannel(hsDest);
  if (!channel || channel->source == hsSource) return;
  model.SetAudioSource(hsDest, hsSource);
  const HSAudioChannelEntry* destEntry = model.FindAudioDest(hsDest);
  const HSAudioChannelEntry* sourceEntry = model.FindAudioSource(hsSource);
  if (!destEntry || !sourceEntry || sourceEntry->port == kNone) return;
  if (const auto it = model.disembedders.find(destEntry->port); it != model.disembedders.end()) {
    if (it->second != sourceEntry->port) {
      m_state.log.LogWithPort(kWarnings, "UnravelAudioXPTStatusFromRTR: source mismatch in the disembedder: " +
                                             to_string(destEntry->port));
    }
  } else if (auto re = model.reEmbedders.find(destEntry->port); re != model.reEmbedders.end()) {
    std::vector<std::uint32_t>& audio = re->second.audio;
    if (destEntry->channel >= 1 && destEntry->channel <= kChannelsPerPort) {
      if (audio.size() < destEntry->channel) audio.resize(destEntry->channel, kNoSource);
      audio[destEntry->channel - 1] = hsSource;
    }
  }
}

}  // namespace lx::hybrid
