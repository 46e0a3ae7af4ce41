/*
 * Holds the routing state of one destination level: the destination, the source it shows, the
 * presets waiting to be taken, and the lock states and message texts of each. A take ends in one
 * of two orders. OnTakeResult finishes it when the source already matches the preset; otherwise it
 * sets a latch, and OnCrosspointNotify finishes it when the preset's device arrives. State changes
 * go through Changed(), and BuildStatusMessage rebuilds the texts only while m_changed is set. The
 * preset list must keep at least one entry, because its front is read without a check.
 */
#include "SingleLevelRoute.h"

#include <algorithm>

#include "Utilities/Core/ComHresult.h"

namespace lx::panel {

namespace {

bool Same(const LxDevIDAndVLID& a, std::int32_t device, std::int32_t level) {
  return a.lDevID == device && a.lVLID == level;
}

// Both halves must be nonzero. A cleared preset keeps its level, so a pair such as {0, 3} counts
// as not set.
bool IsSet(const LxDevIDAndVLID& pair) { return pair.lDevID != 0 && pair.lVLID != 0; }

bool InRange(LxStatus status, int first, int last) { return status >= first && status <= last; }

// Crosspoint statuses under which a query result's source is what the destination shows.
bool QueryCarriesSource(LxStatus status) {
  // The ranges depend on the numeric order of the LxStatus enumerators, so a status inserted
  // inside a range joins it. ApplyXptAndLprInfo drops the source for a status refused here, after
  // handling offline and free itself.
  return status == sLxSuccess || InRange(status, sLxTLSuccess, sLxTLFanInBreakaway) ||
         InRange(status, sLxSrcChop, sLxMCPortMasterBroadcast) ||
         InRange(status, sLxMCPortSlavePointToPoint, sLxMCPortSlaveBroadcast) ||
         InRange(status, sLxEmbedderBypassed, sLxDestIsReEmbedder);
}

// The multichannel router flag a take carries for the preset's port status.
std::int8_t MultichannelFlag(LxStatus presetStatus) {
  if (presetStatus == sLxMCPortMasterPointToPoint || presetStatus == sLxMCPortMasterReceiveOnly) return 1;
  if (presetStatus == sLxMCPortMasterBroadcast || presetStatus == sLxMCPortSlaveBroadcast) return 2;
  return 0;
}

}  // namespace

// Null id sets reach the name filter as empty ones. The filter is given a copy, so later changes
// to the context's sets do not reach it through this argument.
CSingleLevelRoute::CSingleLevelRoute(const LevelRouteContext& context, std::int32_t ownUserId,
                                     std::int32_t presetTimeoutTicks)
    : m_context(context),
      m_localDb(context.localDb),
      m_nameFilter(context.localDb, context.sourceNameFilter,
                   context.deviceIds ? *context.deviceIds : std::set<std::int32_t>{},
                   context.categoryIds ? *context.categoryIds : std::set<std::int32_t>{}),
      m_ownUser(ownUserId),
      m_presetTimeout(presetTimeoutTicks) {}

void CSingleLevelRoute::SetLevelId(std::int32_t level) {
  if (level > 0) m_ownLevel = level;
}

void CSingleLevelRoute::SetDestinationDevice(std::int32_t device) {
  // Zero and negative ids are ignored, so this cannot unset the destination; ClearDestination does
  // that.
  if (device > 0) m_destination.lDevID = device;
  Changed();
}

void CSingleLevelRoute::SetDestinationLevel(std::int32_t level) {
  if (level > 0) m_destination.lVLID = level;
  Changed();
}

void CSingleLevelRoute::SetPresetDevice(std::int32_t device) {
  // Changes the first preset only; further presets from a mapping stay. Unlike the destination
  // setters it accepts 0, which leaves the level without a preset device.
  m_presets.front().lDevID = device;
  Changed();
}

void CSingleLevelRoute::SetPresetLevel(std::int32_t level) {
  m_presets.front().lVLID = level;
  Changed();
}

void CSingleLevelRoute::SetPreset(std::int32_t device, std::int32_t level) {
  m_presets.front() = {device, level};
  Changed();
}

void CSingleLevelRoute::SetTakeMode(LxTakeMode mode) {
  // The mode is frozen while a take is latched and once it is free source. ClearPreset ends both
  // conditions by dropping the latch and going back to automatic.
  if (!m_latched && m_takeMode != tmLxFreeSrc) m_takeMode = mode;
  Changed();
}

void CSingleLevelRoute::ClearDestination() {
  m_destLpr = {lprLxRelease, 0};
  m_destination = {};
  // The latch waits for a crosspoint notification of this destination, which can no longer match.
  // The source is left alone; ClearSource resets it separately.
  m_latched = false;
  m_xptStatus = sLxSuccess;
  m_destMessage.clear();
  Changed();
}

void CSingleLevelRoute::ClearSource() {
  m_sourceLpr = {lprLxRelease, 0};
  m_source = {};
  m_sourceMessage.clear();
  Changed();
}

void CSingleLevelRoute::ClearPreset() {
  // The level of the first preset outlives the clear and the list shrinks to one entry: {7, 3} and
  // {7, 4} become {0, 3}. Callers that want the level's own id there must set it afterwards.
  const std::int32_t level = m_presets.front().lVLID;
  m_presets.assign(1, LxDevIDAndVLID{0, level});
  m_presetLpr = {lprLxRelease, 0};
  m_takeMode = tmLxAutomatic;
  m_presetStatus = sLxSuccess;
  m_presetCountdown = 0;
  m_latched = false;
  m_presetMessage.clear();
  Changed();
}

void CSingleLevelRoute::PresetPreviousSource() {
  // Without a previous source the current preset stays as it is.
  if (m_previousSource.lDevID < 1) return;
  // Has to come before the assignment, since it zeroes the preset device. It also drops the latch,
  // the countdown and the take mode of the preset being replaced.
  ClearPreset();
  m_presets.front() = m_previousSource;
}

void CSingleLevelRoute::PresetLastTakenPreset() {
  if (m_lastTakenPreset.lDevID < 1) return;
  ClearPreset();
  m_presets.front() = m_lastTakenPreset;
}

void CSingleLevelRoute::RememberPendingPreset() {
  // Copies the pending preset that OnTakeResult saved when it latched, not the front of the list,
  // so it still works after ClearPreset. While values are held the saved preset does not change.
  if (!m_holdValues) m_lastTakenPreset = m_pendingPreset;
  Changed();
}

std::int32_t CSingleLevelRoute::NameTable() const {
  return m_context.nameTable ? static_cast<std::int32_t>(*m_context.nameTable) : DBContext::kDefaultMnemonicTable;
}

std::string CSingleLevelRoute::DeviceNameOnLevel(std::int32_t device, std::int32_t level, bool* found) const {
  std::string name;
  CLoggingHresult hr(m_context.log);
  // A missing local database is treated as a failed lookup, so callers have to test the found flag
  // before using the name.
  hr = m_localDb ? m_localDb->GetTableDeviceNameForLevel(NameTable(), device, level, &name) : E_POINTER;
  hr.LogIfFailed(__FILE__, __LINE__);
  *found = SUCCEEDED(hr);
  return name;
}

const std::string& CSingleLevelRoute::GetLevelNameText() {
  m_levelName.clear();
  if (m_localDb && FAILED(m_localDb->GetLevelName(m_ownLevel, &m_levelName))) m_levelName.clear();
  return m_levelName;
}

std::string CSingleLevelRoute::FormatLevelName(std::int32_t level) const {
  std::string name;
  CLoggingHresult hr(m_context.log);
  hr = m_localDb ? m_localDb->GetLevelName(level, &name) : E_POINTER;
  hr.LogIfFailed(__FILE__, __LINE__);
  return SUCCEEDED(hr) ? name : "Unknown ";
}

std::string CSingleLevelRoute::GetUserNameText(std::int32_t user) const {
  std::string name;
  CLoggingHresult hr(m_context.log);
  hr = m_localDb ? m_localDb->GetLxUserNameByID(user, &name) : E_POINTER;
  hr.LogIfFailed(__FILE__, __LINE__);
  return hr == S_OK ? name : "Unknown User";  // S_FALSE: no such user
}

// Like the other text getters that return a reference, this one rewrites a member on each call. A
// caller that needs the text across another call must copy it, as BuildStatusMessage does.
const std::string& CSingleLevelRoute::GetDestDeviceNameText() {
  m_destName.clear();
  if (m_destination.lDevID == 0 || !m_localDb) return m_destName;
  CLoggingHresult hr(m_context.log);
  hr = m_localDb->GetTableDeviceName(NameTable(), m_destination.lDevID, &m_destName);
  hr.LogIfFailed(__FILE__, __LINE__);
  if (FAILED(hr)) m_destName.clear();
  return m_destName;
}

const std::string& CSingleLevelRoute::GetPresetNameText() {
  // This word stays when there is neither a preset device nor a free-source take, and also when
  // the device's name cannot be read.
  m_presetName = kNoPresetWord;
  const LxDevIDAndVLID& preset = m_presets.front();
  if (preset.lDevID != 0) {
    bool found = false;
    std::string name = DeviceNameOnLevel(preset.lDevID, preset.lVLID, &found);
    if (found) m_presetName = name;
  } else if (m_takeMode == tmLxFreeSrc) {
    m_presetName = kFreePresetWord;
  }
  return m_presetName;
}

const std::string& CSingleLevelRoute::GetStatusText() {
  // These statuses outrank the source: their fixed word is returned without a name lookup, even
  // when a source is still stored.
  switch (m_xptStatus) {
    case sLxFreeSrc: return m_statusText = kFreeSourceWord;
    case sLxRouterOffline: return m_statusText = kOfflineWord;
    case sLxEmbedderBypassed: return m_statusText = kEmbedderOffWord;
    default: break;
  }
  // Stays in place when there is no source, when the name filter refuses the device, or when the
  // lookup fails.
  m_statusText = kUnnamedSourceWord;
  if (m_source.lDevID != 0 && m_nameFilter.IsAllowed(m_source.lDevID)) {
    bool found = false;
    std::string name = DeviceNameOnLevel(m_source.lDevID, m_source.lVLID, &found);
    if (found) m_statusText = name;
  }
  return m_statusText;
}

bool CSingleLevelRoute::GetErrorText(std::string* text) const {
  if (m_error == sLxSuccess) return false;
  text->clear();
  // Any result but S_OK, S_FALSE included, leaves the text empty. The method still returns true,
  // because the error exists even without a text.
  if (!m_localDb || m_localDb->GetShortLxErrorMessageByID(m_error, text) != S_OK) text->clear();
  return true;
}

bool CSingleLevelRoute::HasInfoMessage() const {
  return m_selected && (HasDestMessage() || HasSourceMessage() || HasPresetMessage());
}

bool CSingleLevelRoute::IsDestinationSelected() const { return IsSet(m_destination) && m_selected; }

bool CSingleLevelRoute::IsPresetSelected() const { return IsSet(m_presets.front()) && m_selected; }

// A freed destination is stored as its own source, so the pair alone would look like a real one.
// Without the status test, a source lock request would be sent for the destination's own pair.
bool CSingleLevelRoute::IsSourceSelected() const { return IsSet(m_source) && m_selected && m_xptStatus != sLxFreeSrc; }

bool CSingleLevelRoute::CanTake() const {
  // A free-source take has no preset device to check, so its mode alone is enough.
  return (IsSet(m_presets.front()) && IsSet(m_destination)) || m_takeMode == tmLxFreeSrc;
}

namespace {

// Whether a lock/protect key press applies to a subject in `state`: a lock only goes from the
// lock key, a protect from the protect key (or is overridden by a lock), a free subject takes a
// lock or a protect.
bool LprApplies(LxLockProtRel state, LxLockProtRel operation, bool fromLockKey) {
  const bool release = operation == lprLxRelease || operation == lprLxForceRel;
  switch (state) {
    case lprLxLock: return release && fromLockKey;
    case lprLxProtect: return (release && !fromLockKey) || operation == lprLxLock;
    case lprLxRelease: return operation == lprLxLock || operation == lprLxProtect;
    // Path locks and path protects end here: no key press applies to them.
    default: return false;
  }
}

}  // namespace

bool CSingleLevelRoute::AddDestLprRequest(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const {
  // Nothing is appended for an unselected level or for an operation the present state does not
  // accept; the return value tells whether a request was added.
  if (!IsDestinationSelected() || !LprApplies(m_destLpr.eState, operation, fromLockKey)) return false;
  list->push_back({m_destination.lDevID, m_destination.lVLID, operation, ddLxDestination});
  return true;
}

bool CSingleLevelRoute::AddSourceLprRequest(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const {
  if (!IsSourceSelected() || !LprApplies(m_sourceLpr.eState, operation, fromLockKey)) return false;
  list->push_back({m_source.lDevID, m_source.lVLID, operation, ddLxSource});
  return true;
}

bool CSingleLevelRoute::AddPresetLprRequests(LprRequestList* list, LxLockProtRel operation) const {
  // The comparison relies on enumerator order: states ranked after release are refused. Only the
  // two release operations are accepted for presets, and the first preset's lock state decides for
  // all of them.
  if (!IsPresetSelected() || m_presetLpr.eState > lprLxRelease ||
      (operation != lprLxRelease && operation != lprLxForceRel)) {
    return false;
  }
  for (const LxDevIDAndVLID& preset : m_presets) list->push_back({preset.lDevID, preset.lVLID, operation, ddLxSource});
  return true;
}

bool CSingleLevelRoute::GetDestLprQuery(LxLockProtectRequest* query) const {
  *query = {m_destination.lDevID, m_destination.lVLID, ddLxDestination};
  // The query is filled in either way, so the caller must use it only on true. Only the device is
  // tested, not the level.
  return m_destination.lDevID != 0;
}

bool CSingleLevelRoute::GetSourceLprQuery(LxLockProtectRequest* query) const {
  *query = {m_source.lDevID, m_source.lVLID, ddLxSource};
  return m_source.lDevID != 0;
}

bool CSingleLevelRoute::GetPresetLprQuery(LxLockProtectRequest* query) const {
  *query = {m_presets.front().lDevID, m_presets.front().lVLID, ddLxSource};
  return m_presets.front().lDevID != 0;
}

void CSingleLevelRoute::AddTakeEntries(TakeEntryList* list) const {
  // Entries go out last preset first: presets on levels 3 and 4 give the entries 4, 3. A
  // free-source level without a device still yields one entry, since the list always holds a pair.
  // Whether the level can take at all is for the caller to check with CanTake.
  for (auto preset = m_presets.rbegin(); preset != m_presets.rend(); ++preset) {
    LxDevTakeData2 take{};
    take.lDstVLID = m_destination.lVLID;
    take.lSrcDevID = preset->lDevID;
    take.lSrcVLID = preset->lVLID;
    take.eTakeMode = m_takeMode;
    take.oTakeFlags.cMCRouterFlag = MultichannelFlag(m_presetStatus);
    list->push_back(take);
  }
}

void CSingleLevelRoute::CollectNotifyRequests(NotifyRequestSet* requests) const {
  if (m_source.lDevID > 0) requests->insert({m_source.lDevID, dncLxSrcLPR});
  // The first preset is enough here, because a mapping puts all its presets on the same device.
  if (m_presets.front().lDevID > 0) requests->insert({m_presets.front().lDevID, dncLxSrcLPR});
  if (m_destination.lDevID >= 1) {
    requests->insert({m_destination.lDevID, dncLxDstLPR});
    requests->insert({m_destination.lDevID, dncLxXPT});
  }
}

bool CSingleLevelRoute::IsDestination(std::int32_t device, std::int32_t level) const {
  return Same(m_destination, device, level);
}

// Lock and protect records update their state and return inside the switch. Only a crosspoint
// record for this destination goes on to the code below it.
void CSingleLevelRoute::OnCrosspointNotify(const LxDevNotifyData& record) {
  const std::int32_t device = record.oNotifyRequest.lDevID;
  switch (record.oNotifyRequest.eCriteria) {
    case dncLxSrcLPR: {
      // A free source is never shown as locked.
      const LxLPR lpr = m_xptStatus == sLxFreeSrc ? LxLPR{lprLxRelease, 0} : record.oLPR;
      if (Same(m_source, device, record.lSrcVLID)) {
        m_sourceLpr = lpr;
        Changed();
      }
      // Not an else branch: the preset may be the very source on air, and then both states must
      // follow the record.
      if (Same(m_presets.front(), device, record.lSrcVLID)) {
        m_presetLpr = lpr;
        Changed();
      }
      return;
    }
    case dncLxDstLPR:
      if (!IsDestination(device, record.lDstVLID)) return;
      m_destLpr = record.oLPR;
      Changed();
      return;
    case dncLxXPT:
      if (!IsDestination(device, record.lDstVLID)) return;
      break;
    default: return;
  }
  // This and the previous source must be saved before m_source is overwritten below.
  if (m_flipFlop) m_flipFlopSource = m_source;
  // The notification that uses up a hold makes the next one skip this save. With A on air and a
  // hold set, a change to B saves A; the following change to C skips, so A is still the previous
  // source. The change after that saves C.
  if (m_skipPrevious) {
    m_skipPrevious = false;
  } else {
    m_previousSource = m_source;
  }
  m_xptStatus = record.eDstStatus;
  if (m_xptStatus == sLxFreeSrc) {
    // A free destination counts as its own source. Code that needs a real source therefore has to
    // look at the status as well.
    m_source = m_destination;
    m_sourceLpr.eState = lprLxRelease;
  } else if (m_xptStatus != sLxRouterOffline && m_xptStatus != sLxInvalidSrc && m_xptStatus != sLxInvalidDst) {
    m_source = {record.lSrcDevID, record.lSrcVLID};
    m_sourceLpr = record.oLPR;
  }
  m_skipPrevious = m_holdValues;
  m_holdValues = false;
  Changed();
  // A latched take completes when its preset device arrives (on any of its levels).
  if (!m_latched || m_presets.front().lDevID != m_source.lDevID) return;
  m_latched = false;
  // With preset hold the preset remains for another take; only the latch is dropped.
  if (m_presetHold) return;
  ClearPreset();
  // ClearPreset kept the level of the taken preset, which may have been mapped to another one, so
  // the level's own id is put back.
  m_presets.front().lVLID = m_ownLevel;
  RememberPendingPreset();
  // Flip-flop presets the source that was just replaced: after a take from A to B, A is preset and
  // the next take switches back. A saved level below 1 leaves the level's own id in place.
  if (m_flipFlop) {
    m_presets.front().lDevID = m_flipFlopSource.lDevID;
    if (m_flipFlopSource.lVLID >= 1) m_presets.front().lVLID = m_flipFlopSource.lVLID;
  }
}

void CSingleLevelRoute::ApplyXptAndLprInfo(const LxDevIDAndVLID& destination, const LxDevDstXPTAndLPRInfo& info) {
  // An answer for a destination the level has since left is dropped. Unlike a notification, a
  // query answer does not touch the previous source, the latch or the flip-flop source.
  if (!Same(m_destination, destination.lDevID, destination.lVLID)) return;
  m_xptStatus = info.eDstStatus;
  Changed();
  // An offline router tells nothing about the crosspoint, so the last source and lock states are
  // kept.
  if (m_xptStatus == sLxRouterOffline) return;
  if (m_xptStatus == sLxFreeSrc) {
    m_source = m_destination;
  } else if (QueryCarriesSource(m_xptStatus)) {
    m_source = {info.lSrcDevID, info.lSrcVLID};
  } else {
    m_source = {};
    // Leaves before the lock states are copied, so they keep their last values.
    return;
  }
  m_destLpr = info.oDstLPR;
  m_sourceLpr = info.oSrcLPR;
}

void CSingleLevelRoute::ApplyDestLpr(const LxLPR& lpr) {
  m_destLpr = lpr;
  Changed();
}

void CSingleLevelRoute::ApplyPresetLpr(const LxLPR& lpr) {
  m_presetLpr = lpr;
  Changed();
}

void CSingleLevelRoute::ApplySourceLpr(const LxLPR& lpr) {
  m_sourceLpr = m_xptStatus == sLxFreeSrc ? LxLPR{lprLxRelease, 0} : lpr;
  Changed();
}

void CSingleLevelRoute::ApplyLprResult(const LxDevIDAndVLID& subject, const LprRequestList& requests,
                                       const std::vector<LxStatus>& statuses, bool sourceStatesOnly) {
  // Requests and statuses pair up by position. A list of answers that is too short leaves the
  // remaining requests without effect.
  const std::size_t count = std::min(requests.size(), statuses.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (!Same(subject, requests[i].lDevID, requests[i].lVLID)) continue;
    // Only refusals for a lock or protect change a state here. A success changes nothing; the new
    // state comes with a later notification or query.
    switch (statuses[i]) {
      case sLxDstLocked:
        if (!sourceStatesOnly) m_destLpr.eState = lprLxLock;
        break;
      case sLxDstProtected:
        if (!sourceStatesOnly) m_destLpr.eState = lprLxProtect;
        break;
      case sLxSourceLocked: m_sourceLpr.eState = lprLxLock; break;
      case sLxSourceProtected: m_sourceLpr.eState = lprLxProtect; break;
      default: break;
    }
    // The first request that matches the subject decides, whatever its status.
    return;
  }
}

void CSingleLevelRoute::ApplyLprResultsForDest(const LprRequestList& requests, const std::vector<LxStatus>& statuses) {
  ApplyLprResult(m_destination, requests, statuses, false);
}

void CSingleLevelRoute::ApplyLprResultsForSource(const LprRequestList& requests,
                                                 const std::vector<LxStatus>& statuses) {
  ApplyLprResult(m_source, requests, statuses, false);
}

void CSingleLevelRoute::ApplyLprResultsForPreset(const LprRequestList& requests,
                                                 const std::vector<LxStatus>& statuses) {
  ApplyLprResult(m_presets.front(), requests, statuses, true);
}

void CSingleLevelRoute::OnTakeResult(LxStatus status) {
  m_error = status;
  // With a display time of 0 no countdown starts, so TimerTick does not clear the error.
  if (m_errorDisplayTicks != 0) m_errorCountdown = m_errorDisplayTicks;
  Changed();
  if (m_takeMode == tmLxFreeSrc) {
    // A free-source take does not wait for a crosspoint. Clearing also puts the mode back to
    // automatic, which lets SetTakeMode work again.
    ClearPreset();
    return;
  }
  if (m_takeMode == tmLxSemiautomatic) {
    m_latched = true;
    RememberPendingPreset();
    if (status == sLxDestinationInUse || status == sLxSourceInUse || status == sLxBothInUse) {
      // The next take is then sent in automatic mode. The member is set directly because
      // SetTakeMode refuses changes while latched. If a timeout is set, TimerTick drops the preset
      // when it runs out.
      m_takeMode = tmLxAutomatic;
      if (m_presetTimeout != 0) m_presetCountdown = m_presetTimeout;
    }
    return;
  }
  const LxDevIDAndVLID& preset = m_presets.front();
  // The crosspoint notification can arrive before the take result. If the source already equals
  // the preset, the take is complete; otherwise the latch leaves the rest to OnCrosspointNotify.
  if (!Same(m_source, preset.lDevID, preset.lVLID)) {
    m_latched = true;
    if (!m_holdValues) m_pendingPreset = preset;
  } else if (!m_presetHold) {
    // ClearPreset rewrites the list that the local reference points into, so the next line goes
    // through front() again.
    ClearPreset();
    m_presets.front().lVLID = m_ownLevel;
  }
}

void CSingleLevelRoute::TimerTick() {
  // A countdown of 3 clears the preset on the third tick, and 0 means no countdown is running.
  // Under preset hold it runs out without clearing anything.
  if (m_presetCountdown != 0 && --m_presetCountdown == 0 && !m_presetHold) ClearPreset();
  if (m_errorCountdown != 0 && --m_errorCountdown == 0) {
    m_error = sLxSuccess;
    Changed();
  }
}

void CSingleLevelRoute::MapPresetFromDevice(std::int32_t device, std::int32_t sourceLevelSet,
                                            std::int32_t destinationLevelSet,
                                            const LxLevelSet& selectedDestinationLevels, LxLevelSet* sourceLevels) {
  // Copied first, because the mapper gets the caller's set through a non-const pointer and the
  // tieline check below needs the device's levels as they were passed in.
  const LxLevelSet deviceLevels = *sourceLevels;
  LxLevelList mapped;
  bool tieline = false;
  if (!CPresetMapper::MapVirtualLevel(sourceLevelSet, destinationLevelSet, m_ownLevel, selectedDestinationLevels,
                                      sourceLevels, &mapped, &tieline) ||
      mapped.empty()) {
    // Without a mapping the existing presets stay. Ruling out an empty result here also ensures
    // that the list is filled again after the clear below.
    return;
  }
  // Must be read before the list is cleared.
  const std::int32_t previousLevel = m_presets.front().lVLID;
  m_presets.clear();
  m_mapped.clear();
  for (std::int32_t level : mapped) {
    m_presets.push_back({device, level});
    m_mapped.push_back({device, level});
  }
  m_presetStatus = tieline ? sLxNeedsTieline : sLxSuccess;
  // Over a tieline, a level chosen earlier wins if the device has it. With own level 2, an earlier
  // preset level 5 and a mapping to 3, the preset takes 5 while m_mapped keeps 3. An earlier level
  // equal to the own level does not count as a choice.
  if (tieline && previousLevel != m_ownLevel && deviceLevels.count(previousLevel) != 0) {
    m_presets.front().lVLID = previousLevel;
  }
  Changed();
}

void CSingleLevelRoute::MapSecondaryPresetFromDevice(std::int32_t device, std::int32_t sourceLevelSet,
                                                     std::int32_t destinationLevelSet) {
  // An existing mapping is kept. This method fills m_mapped only and leaves the presets themselves
  // untouched.
  if (!m_mapped.empty() || !m_localDb) return;
  std::int32_t count = 0;
  std::vector<tagLEVELINFO> levels;
  CLoggingHresult hr(m_context.log);
  hr = m_localDb->GetLevelSetLevels(sourceLevelSet, &count, &levels);
  hr.LogIfFailed(__FILE__, __LINE__);
  if (FAILED(hr)) return;
  LxLevelSet sourceLevels;
  // Works from all levels of the source level set, not from the levels of the one device.
  for (const tagLEVELINFO& level : levels) sourceLevels.insert(level.fLevelID);
  LxLevelList mapped;
  bool tieline = false;
  if (!CPresetMapper::MapVirtualLevel(sourceLevelSet, destinationLevelSet, m_ownLevel, LxLevelSet{}, &sourceLevels,
                                      &mapped, &tieline)) {
    return;
  }
  for (std::int32_t level : mapped) m_mapped.push_back({device, level});
}

std::string CSingleLevelRoute::LockClause(LxLockProtRel state, const std::string& level, const std::string& device,
                                          std::int32_t user) const {
  switch (state) {
    case lprLxLock: return level + " on " + device + " is locked by " + GetUserNameText(user) + ".";
    case lprLxProtect: return level + " on " + device + " is protected by " + GetUserNameText(user) + ".";
    case lprLxPathProtect:
      return "The signal path for " + level + " on " + device + " is protected by " + GetUserNameText(user) + ".";
    case lprLxPathLock:
      return "The signal path for " + level + " on " + device + " is locked by " + GetUserNameText(user) + ".";
    default: return "";
  }
}

// Here k is the destination level's name and d the destination device's name. The method cannot be
// const, because GetStatusText stores its result in a member. A status without a clause gives an
// empty string, so the caller can append the result unconditionally.
std::string CSingleLevelRoute::CrosspointClause(const std::string& k, const std::string& d) {
  switch (m_xptStatus) {
    case sLxRouterOffline: return "The routing switcher for " + k + " on " + d + " is offline.";
    case sLxTLSuccess:
    case sLxTLUnknownSrc: return k + " on " + d + " is using a tieline.";
    case sLxTLFanInBreakaway: return k + " on " + d + " is using a branching tieline.";
    case sLxSrcChop: return k + " on " + d + " is chopping.";
    case sLxSrcBreakaway: return k + " on " + d + " has a multichannel source breakaway.";
    case sLxMCPortMasterPointToPoint: return "The " + k + " port on " + d + " is in use as a master.";
    case sLxMCPortMasterReceiveOnly: return k + " on " + d + " is in use as a master without responses.";
    case sLxMCPortMasterBroadcast:
      return k + " on " + d + " is in use as a master with multiple destinations with responses.";
    case sLxMCPortSlavePointToPoint: return k + " on " + d + " is in use as a slave.";
    case sLxMCPortSlaveReceiveOnly: return k + " on " + d + " is in use as a slave without responses.";
    case sLxMCPortSlaveBroadcast:
      return k + " on " + d + " is in use as a slave with multiple destinations with responses.";
    case sLxEmbedderBypassed: return "Embedder for " + k + " on " + d + " is bypassed.";
    case sLxSourceFromDisEmbedder:
      return "Src " + GetStatusText() + " on level " + FormatLevelName(m_source.lVLID) +
             " is routed from a ZRK disembedder.";
    case sLxSourceFromReEmbedder:
      return "Src " + GetStatusText() + " on level " + FormatLevelName(m_source.lVLID) +
             " is routed from a ZRK re-embedder.";
    case sLxDestIsDisEmbedder:
    case sLxDestIsReEmbedder: return "Dst " + d + " on level " + k + " is a ZRK disembedder.";
    default: return "";
  }
}

void CSingleLevelRoute::BuildStatusMessage() {
  if (!m_changed) return;
  // Reset together with the messages, so further calls skip the name lookups until something
  // changes again.
  m_changed = false;
  m_destMessage.clear();
  m_sourceMessage.clear();
  m_presetMessage.clear();
  // With no destination, source or preset level the messages stay empty, as just cleared.
  if (!IsSet(m_destination) && !IsSet(m_source) && m_presets.front().lVLID == 0) return;
  const std::string k = FormatLevelName(m_destination.lVLID);
  const std::string d = GetDestDeviceNameText();
  if (IsSet(m_destination)) {
    // Locks and protects held by the panel's own user produce no message.
    if (m_destLpr.eState != lprLxRelease && m_destLpr.lUserID != m_ownUser) {
      m_destMessage = LockClause(m_destLpr.eState, k, d, m_destLpr.lUserID);
    }
    m_destMessage += CrosspointClause(k, d);
  }
  if (IsSet(m_source)) {
    const std::string l = FormatLevelName(m_source.lVLID);
    const std::string s = GetStatusText();
    // Only a source from another level is worth a message, such as level 2 feeding level 1. A free
    // destination is its own source, so its levels are equal and nothing is added.
    if (m_source.lVLID != m_destination.lVLID)
      m_sourceMessage = l + " on " + s + " is switched to " + k + " on " + d + ".";
    if (m_sourceLpr.eState != lprLxRelease && m_sourceLpr.lUserID != m_ownUser) {
      m_sourceMessage += LockClause(m_sourceLpr.eState, l, s, m_sourceLpr.lUserID);
    }
  }
  const LxDevIDAndVLID& first = m_presets.front();
  if (first.lVLID == 0) return;
  const std::string p = GetPresetNameText();
  for (const LxDevIDAndVLID& preset : m_presets) {
    // A preset on the destination's own level is the normal case and needs no message.
    if (preset.lVLID == m_destination.lVLID) continue;
    const std::string j = FormatLevelName(preset.lVLID);
    // A cleared preset can still have a different level, such as {0, 3} for destination level 1;
    // it gets the short form without a device name.
    m_presetMessage += preset.lDevID != 0 ? j + " on " + p + " is preset to " + k + " on " + d + "."
                                          : j + " is preset to " + k + " on " + d + ".";
  }
  const std::string j = FormatLevelName(first.lVLID);
  if (m_presetStatus == sLxNeedsTieline) m_presetMessage += "Switching " + j + " to " + k + " requires a tieline.";
  // The pair has to be tested again, because a preset without a device gets this far as long as it
  // has a level.
  if (IsSet(first) && m_presetLpr.eState != lprLxRelease && m_presetLpr.lUserID != m_ownUser) {
    m_presetMessage += LockClause(m_presetLpr.eState, j, p, m_presetLpr.lUserID);
  }
}

}  // namespace lx::panel
