// The control model's state: initialisation, listeners, selection, level enabling, presets and
// the level map. The takes and lock/protect are in ControlModelTakes.cpp.
#include "LxControlModel.h"

#include <algorithm>

#include "ComGuard.h"

using lx::kc5300::Guarded;

namespace {

constexpr std::int32_t kSourceLevels = 1;       // a device's levels as a source
constexpr std::int32_t kDestinationLevels = 2;  // as a destination
// A local database that fails with this code makes InitializeControlModel return the failure
// without showing a warning.
constexpr HRESULT kUserCancelledLogin = static_cast<HRESULT>(0x800A0BCD);

// Shared ending of the simple getters: a null out pointer gives E_POINTER, so they need no check
// of their own.
template <class T>
HRESULT Out(T* out, const T& value) {
  if (out == nullptr) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

// ---- initialisation and listeners ----

HRESULT CLxControlModel::InitializeControlModel(ILxLocalDB6Itf* theLocalDB, ILxDevControl2Itf* theRouterControl,
                                                ILxSalvoMgr3Itf* pLxSalvoMgr, IUnknown* poNotifySource) {
  return Guarded("InitializeControlModel", [&] {
    // A repeated call after a successful one changes nothing, whatever arguments it brings. After
    // a failed one the flag is still false, so the host can call again.
    if (m_initialised) return S_OK;
    m_lSelectionMode = 1;
    m_lSourceCategoryIndex = 0;
    m_lDestinationCategoryIndex = 0;
    if (poNotifySource != nullptr) {
      poNotifySource->QueryInterface(IidOf<ILxRtrPortNotifySource4Itf>(), m_rtrNotifySource.PutVoid());
    }
    m_takeWord.Set(poNotifySource);  // a host without a device notification source hears no later refusals
    HRESULT hr = SetSalvoManager(pLxSalvoMgr);
    // A null database is not a failure: HoldLocalDB then returns S_OK, the preset mapper is not
    // loaded, and DeviceLevels answers E_POINTER when levels are asked for.
    if (SUCCEEDED(hr)) hr = HoldLocalDB(theLocalDB);
    if (SUCCEEDED(hr) && m_localDb) m_presetMapper.LoadFromDatabase(m_localDb.Get());
    if (SUCCEEDED(hr)) {
      m_routerControl = theRouterControl;
      // Set even without a router control. The missing connection is warned about, but the call
      // still succeeds, so selection and presets work while nothing can be routed.
      m_initialised = true;
      if (!m_routerControl) Warn("Cannot establish connection with Router Control");
    } else if (hr != kUserCancelledLogin) {
      Warn("Cannot establish connection with Local Database");
    }
    return hr;
  });
}

// The user ID is read as soon as the database is held, and its failure code is what
// InitializeControlModel reports. The pointer stays held in that case too.
HRESULT CLxControlModel::HoldLocalDB(ILxLocalDB6Itf* localDb) {
  m_localDb = localDb;
  return m_localDb ? m_localDb->GetUserID(&m_lUserID) : S_OK;
}

// A listener that is already in the list is not added a second time, so it hears each event once
// and one RemoveListener is enough. New listeners go to the end, which keeps the calling order.
HRESULT CLxControlModel::AddListener(ILxControlModelCallbacks3Itf* pListener) {
  if (pListener == nullptr) return E_POINTER;
  if (std::find(m_oListeners.begin(), m_oListeners.end(), ComPtr(pListener)) == m_oListeners.end()) {
    m_oListeners.emplace_back(pListener);
  }
  return S_OK;
}

// Removing a listener that was never added is not an error.
HRESULT CLxControlModel::RemoveListener(ILxControlModelCallbacks3Itf* pListener) {
  std::erase(m_oListeners, ComPtr(pListener));
  return S_OK;
}

// A listener may add or remove listeners while it is called: the round goes over the list as it
// was, each listener held until the round ends.
void CLxControlModel::NotifyModelChanged(LxControlModelEventEnum event) {
  const auto listeners = m_oListeners;
  for (const auto& listener : listeners) listener->CMCModelChanged(event);
}

void CLxControlModel::NotifyStatus(LxStatus status, const std::string& text, LxControlModelMsgType type) {
  const auto listeners = m_oListeners;
  for (const auto& listener : listeners) listener->CMCStatusNotification(status, text, type);
}

// Lets one panel control send a text to every listener through the model. The status is fixed to
// sLxSuccess; the message type alone tells the listeners how to treat the text.
HRESULT CLxControlModel::BroadcastMessage(const std::string& tbsMessage, LxControlModelMsgType eMsgType) {
  return Guarded("BroadcastMessage", [&] {
    NotifyStatus(sLxSuccess, tbsMessage, eMsgType);
    return S_OK;
  });
}

HRESULT CLxControlModel::BroadcastEvent(LxControlModelEventEnum eEvent) {
  return Guarded("BroadcastEvent", [&] {
    NotifyModelChanged(eEvent);
    return S_OK;
  });
}

// Drops the links to the outside objects. The notification link goes first, before the queued
// takes that its records refer to are cleared. Selection, presets, level map and listeners are
// left as they are.
HRESULT CLxControlModel::ReleaseResources() {
  m_takeWord.Set(nullptr);
  m_queuedTakes.clear();
  m_routerControl = nullptr;
  m_localDb = nullptr;
  m_salvoMgr = nullptr;
  return S_OK;
}

HRESULT CLxControlModel::SetSalvoManager(ILxSalvoMgr3Itf* pLxSalvoMgr) {
  m_salvoMgr = pLxSalvoMgr;
  return S_OK;
}

// ---- plain settings ----

HRESULT CLxControlModel::SetSourceCategoryIndex(std::int32_t inCategoryIndex) {
  m_lSourceCategoryIndex = inCategoryIndex;
  return S_OK;
}
HRESULT CLxControlModel::GetSourceCategoryIndex(std::int32_t* out) { return Out(out, m_lSourceCategoryIndex); }
HRESULT CLxControlModel::SetDestinationCategoryIndex(std::int32_t inCategoryIndex) {
  m_lDestinationCategoryIndex = inCategoryIndex;
  return S_OK;
}
HRESULT CLxControlModel::GetDestinationCategoryIndex(std::int32_t* out) {
  return Out(out, m_lDestinationCategoryIndex);
}

// Mode 1 selects sources and mode 2 destinations. The mode decides which category index
// SetCategoryIndex and GetCategoryIndex use, and whether a new destination replaces the earlier
// ones. Any other value is refused with E_FAIL before anything changes or is announced.
HRESULT CLxControlModel::SetDeviceSelectionMode(std::int32_t inSelectionMode) {
  if (inSelectionMode != 1 && inSelectionMode != 2) return E_FAIL;
  return Guarded("SetDeviceSelectionMode", [&] {
    m_lSelectionMode = inSelectionMode;
    NotifyModelChanged(cmcLxSelectionModeChangedEvent);
    return S_OK;
  });
}
HRESULT CLxControlModel::GetDeviceSelectionMode(std::int32_t* out) { return Out(out, m_lSelectionMode); }

// Writes to one of the two indices by the selection mode: in mode 1 a call with 4 sets the source
// category to 4 and leaves the destination category alone, in mode 2 the other way round.
HRESULT CLxControlModel::SetCategoryIndex(std::int32_t inCategoryIndex) {
  return Guarded("SetCategoryIndex", [&] {
    (m_lSelectionMode == 1 ? m_lSourceCategoryIndex : m_lDestinationCategoryIndex) = inCategoryIndex;
    NotifyModelChanged(cmcLxCategoryChangedEvent);
    return S_OK;
  });
}
HRESULT CLxControlModel::GetCategoryIndex(std::int32_t* out) {
  return Out(out, m_lSelectionMode == 1 ? m_lSourceCategoryIndex : m_lDestinationCategoryIndex);
}

HRESULT CLxControlModel::GetDestinationDeviceID(std::int32_t* out) { return Out(out, m_lDestinationDeviceID); }
HRESULT CLxControlModel::GetSourceDeviceID(std::int32_t* out) { return Out(out, m_lSourceDeviceID); }

HRESULT CLxControlModel::SetModelMode(std::int32_t inModelMode) {
  m_lModelMode = inModelMode;
  return S_OK;
}
HRESULT CLxControlModel::GetModelMode(std::int32_t* out) { return Out(out, m_lModelMode); }

// The chosen mode and the effective mode are kept apart. Semi-automatic starts out effectively
// manual, and SemiAutomaticReset brings it back to that; for the other modes both values are
// equal.
HRESULT CLxControlModel::SetTakeMode(LxTakeMode inTakeMode) {
  m_eTakeMode = inTakeMode;
  m_eEffectiveTakeMode = inTakeMode == tmLxSemiautomatic ? tmLxManual : inTakeMode;
  return S_OK;
}

// The argument names a flag, not a value: each call flips that flag, so calling twice with 1
// leaves m_cBroadcast as it was. Other numbers are ignored and still give S_OK.
HRESULT CLxControlModel::SetTakeFlags(std::int32_t lFlag) {
  switch (lFlag) {
    case 0: m_cSrcIsMaster = !m_cSrcIsMaster; break;
    case 1: m_cBroadcast = !m_cBroadcast; break;
    case 2: m_cChop = !m_cChop; break;
    default: break;
  }
  return S_OK;
}

// In semi-automatic mode a new selection or a clear makes the next take go out as manual again.
void CLxControlModel::SemiAutomaticReset() {
  if (m_eTakeMode == tmLxSemiautomatic) m_eEffectiveTakeMode = tmLxManual;
}

// ---- destinations and their levels ----

CLxControlModel::LevelPresets* CLxControlModel::FindDestination(std::int32_t device) {
  auto it = m_oPresets.find(device);
  return it == m_oPresets.end() ? nullptr : &it->second;
}

// Without a local database this fails with E_POINTER and leaves the list untouched. The separate
// count is not passed on; callers go by the vector.
HRESULT CLxControlModel::DeviceLevels(std::int32_t device, std::int32_t levelType, std::vector<tagLEVELINFO>* levels) {
  if (!m_localDb) return E_POINTER;
  std::int32_t count = 0;
  return m_localDb->GetDeviceLevelsUsingGroups(device, levelType, &count, levels);
}

// Adds the device with a record for each of its destination levels. On failure the device stays,
// without levels.
HRESULT CLxControlModel::AddDestination(std::int32_t device, bool enabled) {
  // The operator[] creates the device's entry before the database is asked, which is why it
  // remains after a failure.
  LevelPresets& levels = m_oPresets[device];
  std::vector<tagLEVELINFO> found;
  const HRESULT hr = DeviceLevels(device, kDestinationLevels, &found);
  if (FAILED(hr)) return hr;
  // Assigns a fresh record, so a level starts with no preset (-1) and no slave or tieline flag,
  // whatever was there before.
  for (const tagLEVELINFO& level : found) levels[level.fLevelID] = LevelPreset{.cEnabled = enabled};
  return hr;
}

// Enabling an unknown device adds it with all its levels on; disabling an unknown one does nothing
// and succeeds. For a known device the flags alone change and the presets stay, so levels switched
// off and on again still have their source.
HRESULT CLxControlModel::EnableAllLevels(std::int32_t inDestinationDeviceID, std::int32_t inEnableFlag) {
  return Guarded("EnableAllLevels", [&] {
    LevelPresets* levels = FindDestination(inDestinationDeviceID);
    if (inEnableFlag != 0 && levels == nullptr) return AddDestination(inDestinationDeviceID, true);
    if (levels != nullptr) {
      for (auto& [level, preset] : *levels) preset.cEnabled = inEnableFlag != 0;
    }
    return S_OK;
  });
}

HRESULT CLxControlModel::EnableDestinationLevels(std::int32_t inDeviceID, std::int32_t inEnable,
                                                 const std::vector<std::int32_t>& inLevels) {
  return Guarded("EnableDestinationLevels", [&] {
    // A new device is added with its levels off, so that just the listed ones end up enabled: with
    // levels 1, 2 and 3 and a list of 2, levels 1 and 3 stay off. If the database lookup fails,
    // the device has no levels and the loop below finds nothing to change.
    if (inEnable != 0 && FindDestination(inDeviceID) == nullptr) AddDestination(inDeviceID, false);
    if (LevelPresets* levels = FindDestination(inDeviceID)) {
      for (std::int32_t level : inLevels) {
        // Levels the destination doesn't have are skipped; using operator[] here would invent
        // records for them.
        if (auto it = levels->find(level); it != levels->end()) it->second.cEnabled = inEnable != 0;
      }
    }
    return S_OK;
  });
}

// The caller fills in the level IDs and gets the status written into the same entries. An unknown
// device or level reads as 0, not as an error.
HRESULT CLxControlModel::GetLevelEnableStatus(std::int32_t inDeviceID, std::vector<tagENABLEINFO>* ioEnableInfo) {
  if (ioEnableInfo == nullptr) return E_POINTER;
  const LevelPresets* levels = FindDestination(inDeviceID);
  for (tagENABLEINFO& entry : *ioEnableInfo) {
    // For an unknown device the iterator is just a placeholder. The test of levels in the next
    // statement comes first and keeps it from being compared or dereferenced.
    const auto it = levels ? levels->find(entry.lLevelID) : LevelPresets::const_iterator{};
    entry.lEnableStatus = levels && it != levels->end() && it->second.cEnabled ? 1 : 0;
  }
  return S_OK;
}

// ---- clearing presets ----

void CLxControlModel::ClearPresets(LevelPresets& levels) {
  for (auto& [level, preset] : levels) {
    preset.lPresetDeviceID = -1;
    preset.cMCSlave = false;
  }
}

// Leaves disabled levels out, so a preset held on a switched-off level survives and shows again
// once that level is enabled.
void CLxControlModel::ClearEnabledPresets(LevelPresets& levels) {
  for (auto& [level, preset] : levels) {
    if (!preset.cEnabled) continue;
    preset.lPresetDeviceID = -1;
    preset.cMCSlave = false;
  }
}

// Covers every destination and also its disabled levels. The level map is not touched;
// ClearLevelMap does that.
HRESULT CLxControlModel::ClearAllTakes() {
  for (auto& [device, levels] : m_oPresets) ClearPresets(levels);
  SemiAutomaticReset();
  return S_OK;
}

HRESULT CLxControlModel::ClearAllDestinationLevels(std::int32_t inDestinationDeviceID) {
  if (LevelPresets* levels = FindDestination(inDestinationDeviceID)) ClearPresets(*levels);
  SemiAutomaticReset();
  return S_OK;
}

HRESULT CLxControlModel::ClearDestinationLevels(std::int32_t inDeviceID, const std::vector<std::int32_t>& inLevels) {
  if (LevelPresets* levels = FindDestination(inDeviceID)) {
    for (std::int32_t level : inLevels) {
      if (auto it = levels->find(level); it != levels->end()) {
        it->second.lPresetDeviceID = -1;
        it->second.cMCSlave = false;
      }
    }
  }
  return S_OK;
}

HRESULT CLxControlModel::ClearEnabledLevels(std::int32_t inDestinationDeviceID) {
  if (LevelPresets* levels = FindDestination(inDestinationDeviceID)) ClearEnabledPresets(*levels);
  SemiAutomaticReset();
  return S_OK;
}

// ---- selection ----

HRESULT CLxControlModel::SetSourceDeviceID(std::int32_t inSourceDeviceID) {
  return Guarded("SetSourceDeviceID", [&] {
    // The test looks at the current destination alone. With no such destination nothing counts as
    // disabled, so a change from one source to another clears the map.
    const LevelPresets* current = FindDestination(m_lDestinationDeviceID);
    const bool someDisabled =
        current && std::any_of(current->begin(), current->end(), [](const auto& l) { return !l.second.cEnabled; });
    // While the operator has levels switched off, the level map he built survives a new source.
    if (m_lSourceDeviceID != -1 && !someDisabled) m_oLevelMap.clear();
    m_lSourceDeviceID = inSourceDeviceID;
    // Emptied before the lookup, so a failed lookup or a deselected source leaves no levels of the
    // old source behind.
    m_oSourceLevels.clear();
    HRESULT hr = S_OK;
    if (inSourceDeviceID == -1) {
      // Source -1 means none: the enabled levels of every destination lose their preset, the
      // disabled ones keep theirs. The call changes values inside the map but adds or erases no
      // device, which the running loop depends on.
      for (auto& [device, levels] : m_oPresets) ClearEnabledLevels(device);
    } else {
      std::vector<tagLEVELINFO> levels;
      hr = DeviceLevels(inSourceDeviceID, kSourceLevels, &levels);
      if (SUCCEEDED(hr)) {
        for (const tagLEVELINFO& level : levels) m_oSourceLevels.insert(level.fLevelID);
        // The new source is applied to all held destinations, not just the current one. This must
        // follow the filling of m_oSourceLevels, from which the mapper draws.
        for (auto& [device, presets] : m_oPresets) ApplySourceToDestination(device);
      }
    }
    SemiAutomaticReset();
    // Sent after presets and map are updated, so a listener that reads them from its callback sees
    // the new source. It is sent on a failed lookup too, because the source ID has changed by
    // then.
    NotifyModelChanged(cmcLxSrcDeviceChangedEvent);
    return hr;
  });
}

// Has two paths. In model mode 1 the old destination is replaced and its presets carried over;
// otherwise the new destination is added, or in destination selection replaces the rest, and gets
// the current source applied.
HRESULT CLxControlModel::SetDestinationDeviceID(std::int32_t inDestinationDeviceID) {
  return Guarded("SetDestinationDeviceID", [&] {
    HRESULT hr = S_OK;
    LevelPresets* current = FindDestination(m_lDestinationDeviceID);
    if (m_lModelMode == 1 && current != nullptr) {
      // The X-Y page moves the presets of the old destination to the same levels of the new one.
      std::map<std::int32_t, std::int32_t> carried;
      for (const auto& [level, preset] : *current) {
        // Levels with no preset (-1) or with the free source (0) are not carried.
        if (preset.lPresetDeviceID > 0) carried[level] = preset.lPresetDeviceID;
      }
      // The presets had to be copied first: this erase ends the life of the records that current
      // points to. Erasing before adding also gives fresh records when the same destination is
      // selected again.
      m_oPresets.erase(m_lDestinationDeviceID);
      hr = EnableAllLevels(inDestinationDeviceID, 1);
      if (LevelPresets* added = FindDestination(inDestinationDeviceID)) {
        for (auto& [level, preset] : *added) {
          // Only levels that both destinations have receive a preset. If the old one had 12 on
          // levels 1 and 4 and the new one has levels 1 and 2, level 1 gets 12 and level 2 keeps
          // its own.
          if (auto it = carried.find(level); it != carried.end()) preset.lPresetDeviceID = it->second;
        }
      }
    } else {
      if (m_lModelMode != 1 && m_lSelectionMode != 1) {
        // One destination at a time in destination selection.
        m_oLevelMap.clear();
        m_oPresets.clear();
      }
      // In source selection (mode 1) nothing was cleared above, so destinations add up. A known
      // destination has all its levels enabled again.
      hr = EnableAllLevels(inDestinationDeviceID, 1);
      if (SUCCEEDED(hr)) ApplySourceToDestination(inDestinationDeviceID);
    }
    m_lDestinationDeviceID = inDestinationDeviceID;
    NotifyModelChanged(cmcLxDstDeviceChangedEvent);
    SemiAutomaticReset();
    return hr;
  });
}

// Presets each enabled level of the destination to the current source where the preset mapper
// finds a source level for it; disabled levels keep what they have.
void CLxControlModel::ApplySourceToDestination(std::int32_t destination) {
  if (!m_localDb) return;
  std::int32_t dstLevelSet = 0;
  std::int32_t srcLevelSet = 0;
  // Both devices need a level set with a positive ID before anything is mapped. If either lookup
  // fails, the function returns with presets and map unchanged.
  if (FAILED(m_localDb->GetDeviceLevelSetID(destination, &dstLevelSet)) || dstLevelSet <= 0) return;
  if (FAILED(m_localDb->GetDeviceLevelSetID(m_lSourceDeviceID, &srcLevelSet)) || srcLevelSet <= 0) return;
  LevelPresets* levels = FindDestination(destination);
  if (levels == nullptr) return;
  // Collected in full before the mapping loop, because the mapper is given the whole set of
  // enabled levels for every single level.
  LxLevelSet enabled;
  for (const auto& [level, preset] : *levels) {
    if (preset.cEnabled) enabled.insert(level);
  }
  // A working copy, so that m_oSourceLevels stays complete for the next destination. It is shared
  // by all rounds of the loop: a source level used for one destination level is no longer unused
  // for the next.
  LxLevelSet unusedSourceLevels = m_oSourceLevels;  // the mapper takes out the levels it uses
  for (std::int32_t level : enabled) {
    LevelPreset& preset = (*levels)[level];
    LxLevelList sources;
    bool tieline = false;
    if (CPresetMapper::MapVirtualLevel(srcLevelSet, dstLevelSet, level, enabled, &unusedSourceLevels, &sources,
                                       &tieline)) {
      preset.lPresetDeviceID = m_lSourceDeviceID;
      preset.cPresetRequiresTL = tieline;
      // Keyed by level alone, not by destination: with several destinations the last one mapped
      // decides the entry for a level. Mapped and default sources start equal; MapLevels later
      // changes just the first.
      m_oLevelMap[level] = LevelMapping{sources, sources};
    } else {
      preset.lPresetDeviceID = -1;
      preset.cMCSlave = false;
      preset.cPresetRequiresTL = false;
    }
  }
}

// ---- the level map and presets as the controls read them ----

HRESULT CLxControlModel::MapLevels(std::int32_t lFallbackPresetDeviceID, std::int32_t lSrcLevelID,
                                   std::int32_t lDstLevelID) {
  return Guarded("MapLevels", [&] {
    if (auto it = m_oLevelMap.find(lDstLevelID); it != m_oLevelMap.end()) {
      it->second.mapped = {lSrcLevelID};
    } else {
      m_oLevelMap[lDstLevelID] = LevelMapping{{lSrcLevelID}, {lSrcLevelID}};
    }
    // The arguments name no destination, so a preset is filled in just when a single one is held.
    // It fills an empty preset (-1); a chosen source or the free source (0) is not overwritten.
    if (m_oPresets.size() == 1) {
      LevelPresets& levels = m_oPresets.begin()->second;
      if (auto it = levels.find(lDstLevelID); it != levels.end() && it->second.lPresetDeviceID == -1) {
        it->second.lPresetDeviceID = lFallbackPresetDeviceID;
      }
    }
    return S_OK;
  });
}

// Without an entry, GetDestinationPresets shows the level as fed by the source level of the same
// ID.
HRESULT CLxControlModel::ClearMappingForLevel(std::int32_t lDstLevelID) {
  m_oLevelMap.erase(lDstLevelID);
  return S_OK;
}

HRESULT CLxControlModel::ClearLevelMap() {
  m_oLevelMap.clear();
  return S_OK;
}

// The caller fills in the level IDs and the matching entries are completed in place. An unknown
// destination, or a level it doesn't have, leaves the entries as they came and still gives S_OK,
// so the caller should set its own starting values.
HRESULT CLxControlModel::GetDestinationPresets(std::int32_t inDeviceID, std::vector<tagPRESETINFO3>* ioPresetInfo) {
  if (ioPresetInfo == nullptr) return E_POINTER;
  LevelPresets* levels = FindDestination(inDeviceID);
  if (levels == nullptr) return S_OK;
  for (tagPRESETINFO3& entry : *ioPresetInfo) {
    auto record = levels->find(entry.lLevelID);
    if (record == levels->end()) continue;
    LevelPreset& preset = record->second;
    const auto mapping = m_oLevelMap.find(entry.lLevelID);
    if (mapping != m_oLevelMap.end() && !mapping->second.mapped.empty()) {
      // A level may be mapped to several source levels; the entry has room for one, so the first
      // stands for all.
      const std::int32_t firstSource = mapping->second.mapped.front();
      entry.lPresetLevelID = firstSource;
      if (!mapping->second.defaults.empty()) entry.lDefaultPresetLevelID = mapping->second.defaults.front();
      entry.lPresetRequiresTL = preset.cPresetRequiresTL;
      // A level mapped onto another level of the same destination follows that level's preset.
      if (auto other = levels->find(firstSource); preset.lPresetDeviceID == -1 && other != levels->end()) {
        // This read changes the model: the preset is stored, not just shown. With level 5 mapped
        // onto level 3, level 5 at -1 and level 3 at device 12, reading level 5 gives it preset 12
        // from then on.
        preset.lPresetDeviceID = other->second.lPresetDeviceID;
      }
    } else {
      entry.lPresetLevelID = entry.lLevelID;
      entry.lPresetRequiresTL = preset.cPresetRequiresTL;
    }
    // A disabled level keeps its preset for when it is enabled again, but the take skips it: it
    // is shown without one.
    entry.lPresetDeviceID = preset.cEnabled ? preset.lPresetDeviceID : -1;
  }
  return S_OK;
}
