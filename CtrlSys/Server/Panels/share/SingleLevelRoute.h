// CSingleLevelRoute: one virtual level of one destination device as a panel shows and routes
// it: the source on it now, the preset to go there next, lock/protect holders, the crosspoint
// status, the 8-character status word and information messages, the take latch that waits for
// the confirming notification, preset hold, flip-flop, the preset time-out and a take error
// shown for a few ticks. It never talks to the distributor: it is fed notifications, query and
// take results, and builds the requests its owner sends. Not locked: its panel calls it from
// one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "Interfaces/LxTypes.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Com/Unknown.h"
#include "RouteTypes.h"
#include "Utilities/Routing/PresetMapper.h"
#include "Utilities/Routing/SourceNameFilter.h"

class CLogFileManager2;

namespace lx::panel {

// What every level route of a panel shares; the panel owns all of it.
struct LevelRouteContext {
  CLxLocalDB* localDb = nullptr;
  CLogFileManager2* log = nullptr;
  const std::set<std::int32_t>* deviceIds = nullptr;
  const std::set<std::int32_t>* categoryIds = nullptr;
  const std::uint8_t* sourceNameFilter = nullptr;  // non-zero: only known sources show by name
  const std::uint32_t* nameTable = nullptr;        // the mnemonic table the panel shows
};

class CSingleLevelRoute {
 public:
  CSingleLevelRoute(const LevelRouteContext& context, std::int32_t ownUserId, std::int32_t presetTimeoutTicks);
  virtual ~CSingleLevelRoute() = default;

  // Setup by the owner.
  void SetLevelId(std::int32_t level);
  void SetSlot(std::int32_t slot) { m_slot = slot; }
  void SetDestinationDevice(std::int32_t device);
  void SetDestinationLevel(std::int32_t level);
  void SetPresetDevice(std::int32_t device);
  void SetPresetLevel(std::int32_t level);
  void SetPreset(std::int32_t device, std::int32_t level);
  void SetTakeMode(LxTakeMode mode);
  void SetPresetStatus(LxStatus status) { m_presetStatus = status; }
  void SetSelected(bool on) {
    m_selected = on;
    Changed();
  }
  void SetAvailable(bool on) {
    m_available = on;
    Changed();
  }
  void SetPresetHold(bool on) { m_presetHold = on; }
  void SetFlipFlop(bool on) { m_flipFlop = on; }
  void SetHoldValues(bool on) { m_holdValues = on; }
  void ClearTakeLatch() {
    m_latched = false;
    Changed();
  }

  void ClearDestination();
  void ClearSource();
  void ClearPreset();
  void PresetPreviousSource();
  void PresetLastTakenPreset();
  void RememberPendingPreset();

  // State.
  std::int32_t LevelId() const { return m_ownLevel; }
  std::int32_t Slot() const { return m_slot; }
  const LxDevIDAndVLID& Source() const { return m_source; }
  const LxDevIDAndVLID& Destination() const { return m_destination; }
  const std::vector<LxDevIDAndVLID>& Presets() const { return m_presets; }
  const LxDevIDAndVLID& Preset() const { return m_presets.front(); }
  const std::vector<LxDevIDAndVLID>& MappedPresets() const { return m_mapped; }
  LxLockProtRel DestLprState() const { return m_destLpr.eState; }
  LxLockProtRel SourceLprState() const { return m_sourceLpr.eState; }
  LxLockProtRel PresetLprState() const { return m_presetLpr.eState; }
  // Who holds the lock or protect (0: nobody).
  std::int32_t DestLprUser() const { return m_destLpr.lUserID; }
  std::int32_t PresetLprUser() const { return m_presetLpr.lUserID; }
  LxTakeMode TakeMode() const { return m_takeMode; }
  LxStatus CrosspointStatus() const { return m_xptStatus; }
  LxStatus PresetStatus() const { return m_presetStatus; }
  LxStatus ErrorNumber() const { return m_error; }
  const LxDevIDAndVLID& PreviousSource() const { return m_previousSource; }
  const LxDevIDAndVLID& LastTakenPreset() const { return m_lastTakenPreset; }
  bool IsSelected() const { return m_selected; }
  bool IsAvailable() const { return m_available; }
  bool IsLatched() const { return m_latched; }
  bool IsChanged() const { return m_changed; }
  bool PresetHold() const { return m_presetHold; }

  // Texts (device and level names as the panel's name table gives them).
  const std::string& GetLevelNameText();
  std::string FormatLevelName(std::int32_t level) const;
  std::string GetUserNameText(std::int32_t user) const;
  const std::string& GetDestDeviceNameText();
  const std::string& GetPresetNameText();
  const std::string& GetStatusText();
  bool GetErrorText(std::string* text) const;
  const std::string& DestMessage() const { return m_destMessage; }
  const std::string& SourceMessage() const { return m_sourceMessage; }
  const std::string& PresetMessage() const { return m_presetMessage; }
  bool HasDestMessage() const { return !m_destMessage.empty(); }
  bool HasSourceMessage() const { return !m_sourceMessage.empty(); }
  bool HasPresetMessage() const { return !m_presetMessage.empty(); }
  bool HasInfoMessage() const;
  bool HasError() const { return m_error != sLxSuccess; }

  bool IsDestinationSelected() const;
  bool IsPresetSelected() const;
  bool IsSourceSelected() const;
  bool CanTake() const;

  // Requests for the owner to send. `fromLockKey`: the lock key asked (else the protect key).
  bool AddDestLprRequest(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const;
  bool AddSourceLprRequest(LprRequestList* list, LxLockProtRel operation, bool fromLockKey) const;
  bool AddPresetLprRequests(LprRequestList* list, LxLockProtRel operation) const;
  bool GetDestLprQuery(LxLockProtectRequest* query) const;
  bool GetSourceLprQuery(LxLockProtectRequest* query) const;
  bool GetPresetLprQuery(LxLockProtectRequest* query) const;
  void AddTakeEntries(TakeEntryList* list) const;
  void CollectNotifyRequests(NotifyRequestSet* requests) const;

  // Answers from the distributor.
  void OnCrosspointNotify(const LxDevNotifyData& record);
  void ApplyXptAndLprInfo(const LxDevIDAndVLID& destination, const LxDevDstXPTAndLPRInfo& info);
  void ApplyDestLpr(const LxLPR& lpr);
  void ApplyPresetLpr(const LxLPR& lpr);
  void ApplySourceLpr(const LxLPR& lpr);
  void ApplyLprResultsForDest(const LprRequestList& requests, const std::vector<LxStatus>& statuses);
  void ApplyLprResultsForPreset(const LprRequestList& requests, const std::vector<LxStatus>& statuses);
  void ApplyLprResultsForSource(const LprRequestList& requests, const std::vector<LxStatus>& statuses);
  void OnTakeResult(LxStatus status);
  void TimerTick();

  // Maps the preset device's levels onto this (selected) level; `sourceLevels` loses each level
  // used as itself, so that one source level feeds one destination level.
  void MapPresetFromDevice(std::int32_t device, std::int32_t sourceLevelSet, std::int32_t destinationLevelSet,
                           const LxLevelSet& selectedDestinationLevels, LxLevelSet* sourceLevels);
  // What the preset device would give this unselected level, once.
  void MapSecondaryPresetFromDevice(std::int32_t device, std::int32_t sourceLevelSet, std::int32_t destinationLevelSet);

  // Rebuilds the three information messages when something changed.
  void BuildStatusMessage();

 private:
  void Changed() { m_changed = true; }
  bool IsDestination(std::int32_t device, std::int32_t level) const;
  std::int32_t NameTable() const;
  std::string DeviceNameOnLevel(std::int32_t device, std::int32_t level, bool* found) const;
  std::string LockClause(LxLockProtRel state, const std::string& level, const std::string& device,
                         std::int32_t user) const;
  std::string CrosspointClause(const std::string& destLevel, const std::string& destName);
  void ApplyLprResult(const LxDevIDAndVLID& subject, const LprRequestList& requests,
                      const std::vector<LxStatus>& statuses, bool sourceStatesOnly);

  LevelRouteContext m_context;
  ComPtr<CLxLocalDB> m_localDb;
  CSourceNameFilter m_nameFilter;
  std::int32_t m_ownLevel = 0;
  LxDevIDAndVLID m_source{};
  LxDevIDAndVLID m_destination{};
  std::vector<LxDevIDAndVLID> m_presets{LxDevIDAndVLID{}};
  std::vector<LxDevIDAndVLID> m_mapped;
  std::int32_t m_slot = 0;
  LxLPR m_destLpr{lprLxRelease, 0};
  LxLPR m_sourceLpr{lprLxRelease, 0};
  LxLPR m_presetLpr{lprLxRelease, 0};
  std::int32_t m_ownUser;
  std::string m_levelName, m_presetName, m_destName, m_statusText;
  std::string m_destMessage, m_sourceMessage, m_presetMessage;
  bool m_selected = false;
  bool m_available = false;
  bool m_latched = false;
  bool m_presetHold = false;
  bool m_changed = false;
  bool m_flipFlop = false;
  bool m_holdValues = false;
  bool m_skipPrevious = false;
  LxTakeMode m_takeMode = tmLxAutomatic;
  LxStatus m_xptStatus = sLxSuccess;
  LxStatus m_presetStatus = sLxSuccess;
  std::int32_t m_presetTimeout;
  std::int32_t m_presetCountdown = 0;
  LxDevIDAndVLID m_flipFlopSource{};
  LxDevIDAndVLID m_previousSource{};
  LxDevIDAndVLID m_pendingPreset{};
  LxDevIDAndVLID m_lastTakenPreset{};
  LxStatus m_error = sLxSuccess;
  std::int32_t m_errorCountdown = 0;
  std::int32_t m_errorDisplayTicks = 2;
};

}  // namespace lx::panel
