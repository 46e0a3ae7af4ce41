// CLxControlModel: the selection, presets and level map that the panel controls of one operator
// client share, turned into takes and lock/protect through the router control object (on a
// workstation, the client-protocol connection to the controller). Its listeners hear every
// change, synchronously and in the order they were added. Single-threaded: the host calls it on
// its user-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ClientLog.h"
#include "DevNotifyLink.h"
#include "WarningBox.h"
#include "Interfaces/KC5300CO.h"
#include "Platform/Com/Unknown.h"
#include "Utilities/Routing/PresetMapper.h"

class CLxControlModel : public ComObject<ILxControlModel6Itf> {
 public:
  // One destination level's preset.
  struct LevelPreset {
    bool cEnabled = false;               // takes part in takes and in preset assignment
    bool cMCSlave = false;               // its previous crosspoint was a multichannel slave point-to-point
    std::int32_t lPresetDeviceID = -1;   // -1 none, 0 the level's free source
    bool cPresetRequiresTL = false;      // the preset mapper's mapping needs a tieline
  };
  using LevelPresets = std::map<std::int32_t, LevelPreset>;  // by destination level
  // The source levels a destination level takes from (one take each), and its default ones.
  struct LevelMapping {
    std::vector<std::int32_t> mapped;
    std::vector<std::int32_t> defaults;
  };

  CLxControlModel() = default;
  ~CLxControlModel() override = default;

  // Where the model's warnings go (a warning box, see WarningBox.h, unless the host sets another).
  void SetWarningPresenter(lx::kc5300::WarningPresenter presenter) { m_warn = std::move(presenter); }

  // ILxControlModel6Itf
  HRESULT InitializeControlModel(ILxLocalDB6Itf* theLocalDB, ILxDevControl2Itf* theRouterControl,
                                 ILxSalvoMgr3Itf* pLxSalvoMgr, IUnknown* poNotifySource) override;
  HRESULT AddListener(ILxControlModelCallbacks3Itf* pListener) override;
  HRESULT RemoveListener(ILxControlModelCallbacks3Itf* pListener) override;
  HRESULT SetSourceCategoryIndex(std::int32_t inCategoryIndex) override;
  HRESULT GetSourceCategoryIndex(std::int32_t* outCategoryIndex) override;
  HRESULT SetDestinationCategoryIndex(std::int32_t inCategoryIndex) override;
  HRESULT GetDestinationCategoryIndex(std::int32_t* outCategoryIndex) override;
  HRESULT SetDeviceSelectionMode(std::int32_t inSelectionMode) override;
  HRESULT GetDeviceSelectionMode(std::int32_t* outSelectionMode) override;
  HRESULT SetDestinationDeviceID(std::int32_t inDestinationDeviceID) override;
  HRESULT GetDestinationDeviceID(std::int32_t* outDestinationDeviceID) override;
  HRESULT GetSourceDeviceID(std::int32_t* outSourceDeviceID) override;
  HRESULT SetSourceDeviceID(std::int32_t inSourceDeviceID) override;
  HRESULT SetCategoryIndex(std::int32_t inCategoryIndex) override;
  HRESULT GetCategoryIndex(std::int32_t* outCategoryIndex) override;
  HRESULT GetDeviceTally(const std::vector<LxDevIDAndVLID>& poDsts, std::vector<LxDevDstXPTInfo>* poInfo,
                         LxStatus* peStatus) override;
  HRESULT SetLockProtect(const std::vector<LxLPRSetData>& poLPRs, std::vector<LxStatus>* peSetLPRStatus,
                         LxStatus* peStatus) override;
  HRESULT TakeSourceToDestination(LxStatus* outTakeStatus) override;
  HRESULT ReleaseResources() override;
  HRESULT GetDestinationPresets(std::int32_t inDeviceID, std::vector<tagPRESETINFO3>* ioPresetInfo) override;
  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>& poRequests, std::vector<LxLPRInfo>* poInfo,
                             LxStatus* peStatus) override;
  HRESULT EnableDestinationLevels(std::int32_t inDeviceID, std::int32_t inEnable,
                                  const std::vector<std::int32_t>& inLevels) override;
  HRESULT GetLevelEnableStatus(std::int32_t inDeviceID, std::vector<tagENABLEINFO>* ioEnableInfo) override;
  HRESULT ClearAllTakes() override;
  HRESULT ClearAllDestinationLevels(std::int32_t inDestinationDeviceID) override;
  HRESULT ClearDestinationLevels(std::int32_t inDeviceID, const std::vector<std::int32_t>& inLevels) override;
  HRESULT EnableAllLevels(std::int32_t inDestinationDeviceID, std::int32_t inEnableFlag) override;
  HRESULT ClearEnabledLevels(std::int32_t inDestinationDeviceID) override;
  HRESULT SetModelMode(std::int32_t inModelMode) override;
  HRESULT SetTakeMode(LxTakeMode inTakeMode) override;
  HRESULT SetSalvoManager(ILxSalvoMgr3Itf* pLxSalvoMgr) override;
  HRESULT LoadPreviousSources() override;
  HRESULT LoadFreeSources() override;
  HRESULT MapLevels(std::int32_t lFallbackPresetDeviceID, std::int32_t lSrcLevelID, std::int32_t lDstLevelID) override;
  HRESULT ClearMappingForLevel(std::int32_t lDstLevelID) override;
  HRESULT ClearLevelMap() override;
  HRESULT BroadcastMessage(const std::string& tbsMessage, LxControlModelMsgType eMsgType) override;
  HRESULT GetModelMode(std::int32_t* plModelMode) override;
  HRESULT BroadcastEvent(LxControlModelEventEnum eEvent) override;
  HRESULT SetTakeFlags(std::int32_t lFlag) override;
  HRESULT ClearInUseLevels() override;

  // State the panel controls and tests read past the interface.
  const std::map<std::int32_t, LevelPresets>& Presets() const { return m_oPresets; }
  const std::map<std::int32_t, LevelMapping>& LevelMap() const { return m_oLevelMap; }
  LxTakeMode EffectiveTakeMode() const { return m_eEffectiveTakeMode; }
  std::int32_t UserID() const { return m_lUserID; }

 protected:
  // The take of every destination's presets; the overall status goes to *status.
  virtual HRESULT DoTake(LxStatus* status);

 private:
  // What a take found, destination after destination; kept after it, for the refusals that its
  // routers send later.
  struct TakeReport {
    LxStatus overall = sLxSuccess;
    int failures = 0;      // F
    int takes = 0;         // N
    bool inUse = false;    // U: a semi-automatic take met levels in use
    std::string detail;    // D
    std::vector<std::string> failedDestinations;  // the names of those with a failed level, in take order
  };
  // A take the controller queued, until its router's word on the level.
  struct QueuedTake {
    std::int32_t destination = 0;
    std::string name;  // the destination's, as the explanations name it
    LxDevTakeData2 take;
  };

  // Selection and presets.
  HRESULT HoldLocalDB(ILxLocalDB6Itf* localDb);
  HRESULT AddDestination(std::int32_t device, bool enabled);
  void ApplySourceToDestination(std::int32_t destination);
  void SemiAutomaticReset();
  static void ClearPresets(LevelPresets& levels);
  static void ClearEnabledPresets(LevelPresets& levels);
  LevelPresets* FindDestination(std::int32_t device);
  HRESULT DeviceLevels(std::int32_t device, std::int32_t levelType, std::vector<tagLEVELINFO>* levels);

  // Takes and lock/protect.
  std::vector<LxDevTakeData2> BuildTakes(const LevelPresets& levels) const;
  LxDevTakeData2 RoutedTake(std::int32_t dstLevel, std::int32_t srcLevel, const LevelPreset& preset) const;
  void TakeDestination(std::int32_t destination, const LevelPresets& levels, TakeReport& report, HRESULT& last);
  void ExamineTake(const std::string& destinationName, const LxDevTakeData2& take, LxStatus status,
                   TakeReport& report);
  void SendTakeSummary(TakeReport& report);
  // The controller answers a take once its routers hold it; a router that refuses it then (a
  // locked output) says so in the destination's crosspoint change. The destinations of a take
  // are registered for those changes before it is sent; each refusal of a queued level is
  // explained as the controller's own refusals are, and the registration goes once every queued
  // level had its word, or with the next take.
  void WatchTakes();
  void OnTakeWord(const std::vector<LxDevNotifyData>& records);
  void ReportLockProtectError(LxStatus status, const LxLPRSetData& lpr);

  // Names for the status texts; empty when unknown.
  std::string DeviceName(std::int32_t device) const;
  std::string DeviceNameForLevel(std::int32_t device, std::int32_t level) const;
  std::string LevelName(std::int32_t level) const;
  std::string ErrorText(LxStatus status) const;

  void NotifyModelChanged(LxControlModelEventEnum event);
  void NotifyStatus(LxStatus status, const std::string& text, LxControlModelMsgType type);
  void Warn(const std::string& text) { m_warn("Control Model Error", text); }

  ComPtr<ILxDevControl2Itf> m_routerControl;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  ComPtr<ILxSalvoMgr3Itf> m_salvoMgr;
  ComPtr<ILxRtrPortNotifySource4Itf> m_rtrNotifySource;  // held for the host, never called
  bool m_initialised = false;

  std::int32_t m_lSelectionMode = 1;
  std::int32_t m_lSourceCategoryIndex = 0;
  std::int32_t m_lDestinationCategoryIndex = 0;
  std::int32_t m_lSourceDeviceID = -1;
  std::int32_t m_lDestinationDeviceID = -1;
  std::int32_t m_lUserID = 0;
  bool m_cChop = false;
  bool m_cSrcIsMaster = false;
  bool m_cBroadcast = false;
  std::int32_t m_lModelMode = 0;
  LxTakeMode m_eTakeMode = tmLxAutomatic;
  LxTakeMode m_eEffectiveTakeMode = tmLxAutomatic;

  std::set<std::int32_t> m_oSourceLevels;
  std::map<std::int32_t, LevelPresets> m_oPresets;  // by destination device
  std::map<std::int32_t, LevelMapping> m_oLevelMap;  // by destination level
  std::vector<std::int32_t> m_oInUseLevels;
  std::vector<ComPtr<ILxControlModelCallbacks3Itf>> m_oListeners;
  TakeReport m_lastTake;
  std::vector<QueuedTake> m_queuedTakes;
  lx::kc5300::DevNotifyLink m_takeWord{[this](const std::vector<LxDevNotifyData>& records) { OnTakeWord(records); }};

  // Refers to the process-wide tables, which other models and the tally controls share: the
  // model loads them and never clears them.
  CPresetMapper m_presetMapper;
  lx::kc5300::WarningPresenter m_warn = lx::kc5300::ShowWarningBox;
};
