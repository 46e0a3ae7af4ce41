// The control model's takes, lock/protect, previous and free sources, and the status messages
// with which it explains their results to its listeners.
#include <algorithm>
#include <array>
#include <set>

#include "ComGuard.h"
#include "LxControlModel.h"
#include "Utilities/Core/ItemStatuses.h"

using lx::kc5300::Guarded;

namespace {

// Used when no take could be built: by TakeDestination for a single destination, by
// SendTakeSummary for several.
constexpr const char* kNoValidTakes = "No valid takes were sent. \n";
constexpr const char* kInUseSummary =
    "Control level(s) in use. Press take again to switch anyway.  Press 'More Info...' button.";
constexpr const char* kFailedSummary = "The switch failed.  Press 'More Info...' button.";
constexpr const char* kMoreInfo = "  Press 'More Info...' button.";

// In-use answers are kept apart from other failures because in semiautomatic mode they let the
// next take go out as automatic.
bool IsInUse(LxStatus status) {
  return status == sLxDestinationInUse || status == sLxSourceInUse || status == sLxBothInUse;
}

// The statuses of a destination level's previous crosspoint that name a source worth presetting.
bool IsUsablePreviousSource(LxStatus status) {
  static constexpr std::array kUsable = {sLxSuccess,
                                         sLxFreeSrc,
                                         sLxTLSuccess,
                                         sLxTLFanInBreakaway,
                                         sLxMCPortMasterPointToPoint,
                                         sLxMCPortSlavePointToPoint,
                                         sLxEmbedderBypassed,
                                         sLxSourceFromDisEmbedder,
                                         sLxSourceFromReEmbedder,
                                         sLxDestIsDisEmbedder,
                                         sLxDestIsReEmbedder};
  return std::find(kUsable.begin(), kUsable.end(), status) != kUsable.end();
}

std::string InUseSentence(const std::string& level, const std::string& device) {
  return "The " + level + " level on " + device + " is in use.\n";
}

// A crosspoint change that tells a level switched (to the take's source or another): any status
// an output carries once switched. The others are a router's refusal.
bool IsSwitched(LxStatus status) {
  return IsUsablePreviousSource(status) || status == sLxSrcChop || status == sLxUnknownPortStatus;
}

// "Some levels of DST01, DST02 did not switch.": the destinations that were only partly switched.
std::string PartialSummary(const std::vector<std::string>& destinations) {
  std::string names;
  for (const std::string& name : destinations) names += (names.empty() ? "" : ", ") + name;
  return "Some levels of " + names + " did not switch." + kMoreInfo;
}

}  // namespace

// ---- names ----

std::string CLxControlModel::DeviceName(std::int32_t device) const {
  // An empty result covers a missing database as well as a failed lookup, here and in the three
  // lookups below, so callers test for "" and choose another text.
  std::string name;
  if (!m_localDb || FAILED(m_localDb->GetDeviceName(device, &name))) return {};
  return name;
}

std::string CLxControlModel::DeviceNameForLevel(std::int32_t device, std::int32_t level) const {
  std::string name;
  if (!m_localDb || FAILED(m_localDb->GetDeviceNameForLevel(device, level, &name))) return {};
  return name;
}

std::string CLxControlModel::LevelName(std::int32_t level) const {
  std::string name;
  if (!m_localDb || FAILED(m_localDb->GetLevelName(level, &name))) return {};
  return name;
}

std::string CLxControlModel::ErrorText(LxStatus status) const {
  std::string text;
  if (!m_localDb || FAILED(m_localDb->GetLongLxErrorMessageByID(status, &text))) return {};
  return text;
}

// ---- takes ----

LxDevTakeData2 CLxControlModel::RoutedTake(std::int32_t dstLevel, std::int32_t srcLevel,
                                           const LevelPreset& preset) const {
  LxDevTakeData2 take{};
  take.lDstVLID = dstLevel;
  take.lSrcDevID = preset.lPresetDeviceID;
  take.lSrcVLID = srcLevel;
  // The effective mode, not the operator's choice: after an in-use answer in semiautomatic mode it
  // is automatic for the next take.
  take.eTakeMode = m_eEffectiveTakeMode;
  // One field holds both choices: a slave preset or a master source gives 1 and outranks
  // broadcast, which gives 2.
  take.oTakeFlags.cMCRouterFlag = (preset.cMCSlave || m_cSrcIsMaster) ? 1 : m_cBroadcast ? 2 : 0;
  take.oTakeFlags.cChop = m_cChop ? 1 : 0;
  return take;
}

// One take per source level of every enabled level with a preset: a routed take for a source
// device, a free-source take (the level to its own free source) for preset 0. A level the
// operator disabled is not switched, whatever preset it still holds.
std::vector<LxDevTakeData2> CLxControlModel::BuildTakes(const LevelPresets& levels) const {
  std::vector<LxDevTakeData2> takes;
  for (const auto& [level, preset] : levels) {
    // -1 means no preset, while 0 asks for the free source, so the two must not be treated alike.
    if (!preset.cEnabled || preset.lPresetDeviceID == -1) continue;
    const auto mapping = m_oLevelMap.find(level);
    // A level without a mapping takes from the same level of the source. A mapping that exists but
    // is empty gives no take.
    const std::vector<std::int32_t> sources =
        mapping != m_oLevelMap.end() ? mapping->second.mapped : std::vector<std::int32_t>{level};
    // Destination level 1 mapped to source levels 1 and 4, with a source device preset, gives two
    // takes with the same lDstVLID; a mapped -1 gives none.
    for (std::int32_t source : sources) {
      if (source == -1) continue;
      if (preset.lPresetDeviceID >= 1) {
        takes.push_back(RoutedTake(level, source, preset));
      } else {
        LxDevTakeData2 take{};
        take.lDstVLID = level;
        take.lSrcVLID = level;
        take.eTakeMode = tmLxFreeSrc;
        takes.push_back(take);
      }
    }
  }
  return takes;
}

// Explains one take of a destination that did not fully succeed. Free-source takes are judged
// like the others: a level that could not go to its free source is a failure the operator hears of.
void CLxControlModel::ExamineTake(const std::string& destinationName, const LxDevTakeData2& take, LxStatus status,
                                  TakeReport& report) {
  if (status == sLxSuccess || status == sLxTLSuccess || status == sLxTLFanInBreakaway) return;
  ++report.failures;
  std::string error = ErrorText(status);
  // The full stop goes because the level and the destination are appended after the text.
  if (!error.empty() && error.back() == '.') error.pop_back();
  // "Destination Locked VIDEO Level on DST01.": the operator may have taken to several destinations.
  const auto appendError = [&](const std::string& levelName) {
    // Without an error text nothing is added to the detail, but the failure has already been
    // counted for the summary.
    if (error.empty()) return;
    report.detail += error + (levelName.empty() ? "" : " " + levelName + " Level") + " on " + destinationName + ".\n";
  };
  const std::string dstLevel = LevelName(take.lDstVLID);
  const std::string srcLevel = LevelName(take.lSrcVLID);
  switch (status) {
    case sLxDstLocked:
    case sLxDstProtected:
    case sLxXptExcluded:
      // Names the destination level, or the source level when the first has no name; the source
      // cases below do it the other way round.
      appendError(dstLevel.empty() ? srcLevel : dstLevel);
      return;
    case sLxSourceLocked:
    case sLxSourceProtected:
      appendError(srcLevel.empty() ? dstLevel : srcLevel);
      return;
    case sLxDestinationInUse:
    case sLxSourceInUse:
    case sLxBothInUse: {
      // Replaces the destination's overall answer, so that TakeSourceToDestination can see that a
      // level was in use.
      report.overall = status;
      // ClearInUseLevels uses this list to remove presets; DoTake empties it before the next take.
      m_oInUseLevels.push_back(take.lDstVLID);
      const std::string srcDevice = DeviceNameForLevel(take.lSrcDevID, take.lSrcVLID);
      const bool dstKnown = !dstLevel.empty();
      const bool srcKnown = !srcDevice.empty() && !srcLevel.empty();
      std::string sentences;
      // A destination in use gives the first sentence, a source in use the second, and both in use
      // gives the two together, as far as the names are known.
      if (status != sLxSourceInUse && dstKnown) sentences += InUseSentence(dstLevel, destinationName);
      if (status != sLxDestinationInUse && srcKnown) sentences += InUseSentence(srcLevel, srcDevice);
      // Both in use needs both sides named; with one name missing, the general error text is used
      // instead of half an explanation.
      const bool allKnown = status == sLxBothInUse ? dstKnown && srcKnown : !sentences.empty();
      if (allKnown) {
        report.detail += sentences;
      } else {
        appendError({});
      }
      // The prompt to press take again fits only when the operator works in semiautomatic mode and
      // this take went out as manual. A take already sent as automatic does not raise it.
      if (m_eTakeMode == tmLxSemiautomatic && take.eTakeMode == tmLxManual) report.inUse = true;
      return;
    }
    default:
      appendError({});
      return;
  }
}

void CLxControlModel::TakeDestination(std::int32_t destination, const LevelPresets& levels, TakeReport& report,
                                      HRESULT& last) {
  const std::vector<LxDevTakeData2> takes = BuildTakes(levels);
  if (takes.empty()) {
    // With several destinations an empty one is passed over here; SendTakeSummary reports it once
    // if none of them had a take.
    if (m_oPresets.size() < 2) {
      report.overall = sLxFailed;
      report.detail += kNoValidTakes;
    }
    return;
  }
  report.takes += static_cast<int>(takes.size());
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  // last ends up with the result of the latest destination that had takes. Without a router
  // control it is E_POINTER, and the code below still runs, so the takes are judged and recorded
  // all the same.
  last = m_routerControl ? m_routerControl->TakeByMode(m_lUserID, destination, lxbTrue, takes, &statuses, &overall)
                         : E_POINTER;
  // A take that was never sent, or that the controller did not answer, failed.
  statuses = lx::ItemStatuses(last, std::move(statuses), overall, takes.size());
  const LxStatus destinationStatus = lx::CallStatus(last, overall);
  // Runs whether or not the takes succeeded.
  if (m_salvoMgr) m_salvoMgr->RecordTake(destination, takes);
  std::string name = DeviceName(destination);
  if (name.empty()) name = "device " + std::to_string(destination);
  // A success here is not the last word: the take waits in m_queuedTakes until OnTakeWord sees the
  // crosspoint change or a refusal.
  for (std::size_t i = 0; i < takes.size(); ++i) {
    if (statuses[i] == sLxSuccess || statuses[i] == sLxTLSuccess) m_queuedTakes.push_back({destination, name, takes[i]});
  }
  if (destinationStatus == sLxSuccess) return;
  // A level in use on an earlier destination decides the next take's mode: a later
  // destination's answer must not hide it.
  if (!IsInUse(report.overall)) report.overall = destinationStatus;
  // The count before and after tells whether this destination added failures, so PartialSummary
  // does not name one whose takes were all fine.
  const int failuresBefore = report.failures;
  for (std::size_t i = 0; i < takes.size(); ++i) ExamineTake(name, takes[i], statuses[i], report);
  if (report.failures > failuresBefore) report.failedDestinations.push_back(name);
}

void CLxControlModel::SendTakeSummary(TakeReport& report) {
  // With one destination, TakeDestination has already added this text; the size test keeps it from
  // appearing twice.
  if (report.takes == 0 && report.failures == 0 && m_oPresets.size() > 1) {
    report.overall = sLxFailed;
    report.detail += kNoValidTakes;
  }
  if (!report.detail.empty()) NotifyStatus(report.overall, report.detail, cmmtLxTakeFailedMsg);
  if (report.inUse) {
    NotifyStatus(report.overall, kInUseSummary, cmmtLxStatusMsg);
  } else if (report.failures == report.takes) {
    // Also reached when nothing was sent, as 0 failures equal 0 takes. Of 3 takes, 3 failures land
    // here, while 1 or 2 give the partial summary below.
    report.overall = sLxFailed;
    NotifyStatus(report.overall, kFailedSummary, cmmtLxStatusMsg);
  } else if (report.failures > 0) {
    report.overall = sLxPartialSuccess;
    NotifyStatus(report.overall, PartialSummary(report.failedDestinations), cmmtLxStatusMsg);
  } else if (report.overall == sLxSuccess) {
    NotifyStatus(sLxSuccess, "", cmmtLxStatusMsg);
  }
}

void CLxControlModel::WatchTakes() {
  // Takes of the previous command that are still unanswered are forgotten here and no longer
  // followed.
  m_queuedTakes.clear();
  std::set<lx::kc5300::DevNotifyLink::Pair> destinations;
  for (const auto& [destination, levels] : m_oPresets) destinations.insert({destination, dncLxXPT});
  // DoTake calls this before it sends anything, so the request for crosspoint changes is already
  // made when the first answers can arrive.
  m_takeWord.Update(destinations);
}

void CLxControlModel::OnTakeWord(const std::vector<LxDevNotifyData>& records) {
  bool refused = false;
  for (const LxDevNotifyData& record : records) {
    if (record.oNotifyRequest.eCriteria != dncLxXPT) continue;
    // Matches on destination and level; a record that concerns no waiting take is skipped.
    const auto queued = std::find_if(m_queuedTakes.begin(), m_queuedTakes.end(), [&](const QueuedTake& q) {
      return q.destination == record.lDstDevID && q.take.lDstVLID == record.lDstVLID;
    });
    if (queued == m_queuedTakes.end()) continue;
    if (IsSwitched(record.eDstStatus)) {
      // A change to another source is another take's; a free-source take goes to whatever source is free.
      if (record.lSrcDevID != queued->take.lSrcDevID && queued->take.eTakeMode != tmLxFreeSrc) continue;
    } else {
      // Adds to the saved report, so counts and detail cover early and late refusals together: 3
      // takes with 1 refused at once and 1 refused here make 2 failures of 3, a partial success.
      ExamineTake(queued->name, queued->take, record.eDstStatus, m_lastTake);
      std::vector<std::string>& failed = m_lastTake.failedDestinations;
      // The destination may be listed already, from the first answer or an earlier record, and
      // should appear once in the summary.
      if (std::find(failed.begin(), failed.end(), queued->name) == failed.end()) failed.push_back(queued->name);
      refused = true;
    }
    // The take has its answer, switched or refused, so it is not judged a second time.
    m_queuedTakes.erase(queued);
  }
  // One summary covers the whole batch of records, however many were refused.
  if (refused) SendTakeSummary(m_lastTake);
  // An empty set ends the watch once no take is waiting.
  if (m_queuedTakes.empty()) m_takeWord.Update({});
}

HRESULT CLxControlModel::DoTake(LxStatus* status) {
  TakeReport report;
  HRESULT last = S_OK;
  m_oInUseLevels.clear();
  WatchTakes();
  for (const auto& [destination, levels] : m_oPresets) {
    // The try sits inside the loop so that an exception at one destination is logged and the
    // others still get their takes.
    try {
      TakeDestination(destination, levels, report, last);
    } catch (...) {
      lx::kc5300::LogCaughtException("DoTake");
    }
  }
  SendTakeSummary(report);
  // Saved after the summary, which may still change the overall status; OnTakeWord goes on from
  // these counts when a refusal comes later.
  m_lastTake = report;
  if (m_queuedTakes.empty()) m_takeWord.Update({});
  *status = report.overall;
  // The result of the latest destination that had takes, or S_OK when none had; failures of
  // earlier destinations show in the status and the messages.
  return last;
}

HRESULT CLxControlModel::TakeSourceToDestination(LxStatus* outTakeStatus) {
  if (outTakeStatus == nullptr) return E_POINTER;
  *outTakeStatus = sLxFailed;
  return Guarded("TakeSourceToDestination", [&] {
    const HRESULT hr = DoTake(outTakeStatus);
    // A manual take that finds a level in use sets the effective mode to automatic. The next take
    // goes out that way and, unless a level is in use again, the mode returns to manual.
    if (m_eTakeMode == tmLxSemiautomatic) {
      // Levels in use: the operator's next take goes out as automatic and switches anyway.
      m_eEffectiveTakeMode = IsInUse(*outTakeStatus) ? tmLxAutomatic : tmLxManual;
    } else {
      m_eEffectiveTakeMode = m_eTakeMode;
    }
    // Sent for failed takes too, and after the effective mode is set, so a listener that reads the
    // model sees the mode of the next take.
    NotifyModelChanged(cmcLxTakeEvent);
    return hr;
  });
}

// ---- lock/protect ----

void CLxControlModel::ReportLockProtectError(LxStatus status, const LxLPRSetData& lpr) {
  std::string text;
  // This status gets its own text, for example "Error locking VIDEO on DST01. Feature not
  // configured." If the level or the device has no name, the status goes out with an empty text.
  if (status == sLxFeatureNotConfigured) {
    const std::string level = LevelName(lpr.lVLID);
    const std::string device = DeviceNameForLevel(lpr.lDevID, lpr.lVLID);
    if (!level.empty() && !device.empty()) {
      // Stays empty for operations other than lock and protect, so the text then begins "Error
      // VIDEO on DST01."
      const char* verb = "";
      if (lpr.eOperation == lprLxLock || lpr.eOperation == lprLxPathLock) verb = "locking ";
      if (lpr.eOperation == lprLxProtect || lpr.eOperation == lprLxPathProtect) verb = "protecting ";
      text = std::string("Error ") + verb + level + " on " + device + ". Feature not configured. ";
    }
  } else {
    text = ErrorText(status);
  }
  NotifyStatus(status, text, cmmtLxStatusMsg);
}

HRESULT CLxControlModel::SetLockProtect(const std::vector<LxLPRSetData>& poLPRs, std::vector<LxStatus>* peSetLPRStatus,
                                        LxStatus* peStatus) {
  if (peSetLPRStatus == nullptr || peStatus == nullptr) return E_POINTER;
  *peStatus = sLxFailed;
  return Guarded("SetLockProtect", [&] {
    const HRESULT hr = m_routerControl ? m_routerControl->SetLockProtect(m_lUserID, poLPRs, peSetLPRStatus, peStatus)
                                       : E_POINTER;
    *peSetLPRStatus = lx::ItemStatuses(hr, std::move(*peSetLPRStatus), *peStatus, poLPRs.size());
    *peStatus = lx::CallStatus(hr, *peStatus);
    if (SUCCEEDED(hr) && *peStatus == sLxSuccess) {
      // An overall success may still hold a failed item. The first one is explained, and its
      // position picks the matching request from poLPRs.
      const auto failed = std::find_if(peSetLPRStatus->begin(), peSetLPRStatus->end(),
                                       [](LxStatus s) { return s != sLxSuccess; });
      if (failed != peSetLPRStatus->end()) {
        ReportLockProtectError(*failed, poLPRs[static_cast<std::size_t>(failed - peSetLPRStatus->begin())]);
      }
    }
    // Runs whatever the result, as RecordTake does for takes.
    if (m_salvoMgr) m_salvoMgr->RecordLockProtect(poLPRs);
    return hr;
  });
}

HRESULT CLxControlModel::GetLockProtectInfo(const std::vector<LxLockProtectRequest>& poRequests,
                                            std::vector<LxLPRInfo>* poInfo, LxStatus* peStatus) {
  // Before initialisation the call answers S_OK without testing the pointers or writing through
  // them, so S_OK alone does not tell a caller that poInfo was filled.
  if (!m_initialised) return S_OK;
  if (poInfo == nullptr || peStatus == nullptr) return E_POINTER;
  *peStatus = sLxFailed;
  return Guarded("GetLockProtectInfo", [&] {
    if (!m_routerControl) return E_POINTER;
    return m_routerControl->GetLockProtectInfo(poRequests, poInfo, peStatus);
  });
}

HRESULT CLxControlModel::GetDeviceTally(const std::vector<LxDevIDAndVLID>& poDsts, std::vector<LxDevDstXPTInfo>* poInfo,
                                        LxStatus* peStatus) {
  if (poInfo == nullptr || peStatus == nullptr) return E_POINTER;
  *peStatus = sLxFailed;
  return Guarded("GetDeviceTally", [&] {
    if (!m_routerControl) return E_POINTER;
    return m_routerControl->GetXPTForDsts(poDsts, poInfo, peStatus);
  });
}

// ---- presets from the routers and the configuration ----

HRESULT CLxControlModel::LoadPreviousSources() {
  if (m_oPresets.empty()) return S_OK;
  return Guarded("LoadPreviousSources", [&] {
    if (!m_routerControl) return E_POINTER;
    // Answer i belongs to request i, which is how the device and level of an answer are found
    // again below; the order must not change in between.
    std::vector<LxDevIDAndVLID> requests;
    for (const auto& [device, levels] : m_oPresets) {
      for (const auto& [level, preset] : levels) requests.push_back({device, level});
    }
    std::vector<LxDevDstXPTInfo> answers;
    LxStatus overall = sLxFailed;
    const HRESULT hr = m_routerControl->GetPreviousXPTInfo(requests, &answers, &overall);
    bool changed = false;
    // A partial success is used as well, because the status of each answer is tested on its own
    // below.
    if (SUCCEEDED(hr) && (overall == sLxSuccess || overall == sLxPartialSuccess)) {
      // The shorter length bounds the loop in case the answers are fewer than the requests.
      for (std::size_t i = 0; i < std::min(requests.size(), answers.size()); ++i) {
        const LxDevDstXPTInfo& answer = answers[i];
        if (!IsUsablePreviousSource(answer.eDstStatus)) continue;
        // The lookups add nothing to the map, because the requests were built from these same
        // entries.
        LevelPreset& preset = m_oPresets[requests[i].lDevID][requests[i].lVLID];
        if (!preset.cEnabled) continue;
        preset.cMCSlave = answer.eDstStatus == sLxMCPortSlavePointToPoint;
        preset.lPresetDeviceID = answer.lSrcDevID;
        changed = true;
        // A source level of 0, or one equal to the destination level, leaves the level map as it
        // is.
        if (answer.lSrcVLID == 0 || answer.lSrcVLID == requests[i].lVLID) continue;
        LevelMapping& mapping = m_oLevelMap[requests[i].lVLID];
        // Only the first source level is replaced, in both lists: {2, 3} answered with 5 becomes
        // {5, 3}. The map is keyed by level alone, so with several destinations the last answer
        // for a level holds.
        for (auto* list : {&mapping.mapped, &mapping.defaults}) {
          if (list->empty()) {
            list->push_back(answer.lSrcVLID);
          } else {
            list->front() = answer.lSrcVLID;
          }
        }
      }
    }
    if (changed) NotifyModelChanged(cmcLxDevicePresetChangedEvent);
    return hr;
  });
}

HRESULT CLxControlModel::LoadFreeSources() {
  return Guarded("LoadFreeSources", [&] {
    if (!m_localDb) return E_POINTER;
    HRESULT hr = S_OK;
    bool changed = false;
    for (auto& [device, levels] : m_oPresets) {
      std::int32_t levelSet = 0;
      hr = m_localDb->GetDeviceLevelSetID(device, &levelSet);
      // A failed lookup ends the loop and is returned, but presets already changed for earlier
      // destinations stay and are still announced below.
      if (FAILED(hr)) break;
      std::int32_t count = 0;
      std::vector<LxFreeSrcInfo> freeSources;
      hr = m_localDb->GetFreeSrcForLevelSet(levelSet, &count, &freeSources);
      if (FAILED(hr)) break;
      for (const LxFreeSrcInfo& entry : freeSources) {
        auto it = levels.find(entry.lLevelID);
        // Levels the destination does not have, and disabled ones, keep out of the change.
        if (it == levels.end() || !it->second.cEnabled) continue;
        it->second.lPresetDeviceID = entry.lFreeSrcDevID;
        it->second.cMCSlave = false;
        changed = true;
      }
    }
    if (changed) NotifyModelChanged(cmcLxDevicePresetChangedEvent);
    return hr;
  });
}

HRESULT CLxControlModel::ClearInUseLevels() {
  if (m_oInUseLevels.empty()) return S_OK;
  return Guarded("ClearInUseLevels", [&] {
    // The list holds levels without their destinations. Presets are cleared for the current
    // destination, and the list is emptied even when that one is not found.
    if (LevelPresets* levels = FindDestination(m_lDestinationDeviceID)) {
      for (std::int32_t level : m_oInUseLevels) {
        auto it = levels->find(level);
        if (it == levels->end()) continue;
        // -1 makes BuildTakes pass over the level until it gets a new preset.
        it->second.lPresetDeviceID = -1;
        it->second.cMCSlave = false;
        // Without a mapping the level takes from the same source level again once it has a new
        // preset.
        m_oLevelMap.erase(level);
      }
    }
    m_oInUseLevels.clear();
    NotifyStatus(sLxFailed, "", cmmtLxStatusMsg);
    return S_OK;
  });
}
