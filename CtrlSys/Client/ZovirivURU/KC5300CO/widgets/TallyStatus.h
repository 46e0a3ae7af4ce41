// CTallyStatus: the selected destination's levels, one row per virtual level of its level set,
// in three columns: the preset source of the next take ("Source Preset"), the source routed now
// with its state ("Source Status"), and the level with the destination's lock state ("Levels").
// The level buttons choose the levels of the next take and drive the level mapping; a row of
// buttons locks, protects and releases, holds the level selection, keeps, clears and releases
// presets. The control follows the control model's events and the routers' notifications, and
// sends its explanatory texts to the model's listeners.
#pragma once

#include <QGroupBox>
#include <QPushButton>

#include <map>
#include <set>
#include <vector>

#include "PanelControl.h"
#include "TallyShare.h"
#include "Utilities/Routing/PresetMapper.h"

class CTallyStatus : public CPanelControl {
 public:
  // The columns' panel IDs.
  static constexpr int kPresetPanelID = 104, kStatusPanelID = 202, kLevelsPanelID = 203;
  // The command buttons.
  enum Command {
    kClearPresets = 115, kSavePresets = 116, kHold = 117, kPresetRelease = 118, kSrcLock = 119,
    kSrcProtect = 120, kDstLock = 121, kDstProtect = 122, kLevelMap = 162
  };
  static constexpr int kPageUpID = 123, kPageDownID = 125;

  explicit CTallyStatus(QWidget* parent = nullptr);

  HRESULT SetConfigObj(IUnknown* object) { return TakeConfigObj(object); }
  HRESULT SetNotifySource(IUnknown* object) { return TakeNotifySource(object); }
  // 1 while Save Presets is down.
  std::int32_t GetHoldPresetState() const { return m_savePresets ? 1 : 0; }
  void SetDisplayInfo(int levels, bool resizable);
  QSize GetDisplaySize() const { return {280, 42 * m_levelRows + 145}; }

  CLxButtonPanel& PresetPanel() { return *m_presetPanel; }
  CLxButtonPanel& StatusPanel() { return *m_statusPanel; }
  CLxButtonPanel& LevelsPanel() { return *m_panel; }
  QPushButton* CommandButton(Command id) const { return m_commands.at(id); }
  QString DestinationTitle() const { return m_destinationBox->title(); }

  // ILxButtonPanelCallbacks
  void ButtonPressed(int panelId, int index, int state) override;
  void GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Row {
    std::int32_t selectionIndex = 0;
    bool destinationHas = false;
    bool takePending = false;
    std::int32_t presetDevice = -1, presetLevel = -1;
    bool presetRequiresTieline = false;
    std::int32_t defaultPresetLevel = -1;
    std::int32_t currentDevice = -1, currentLevel = -1;
    LxStatus status = sLxSuccess;
  };
  struct ColumnText;

  // Lifetime and layout.
  void Create() override;
  void Refresh() override;
  void CreateChildren();
  void Layout();
  void Page(bool up) override;
  void ConfigureColumns(bool presets, bool status, bool levels);

  // Loading.
  void OnDestinationChanged();
  void OnSourceChanged();
  void LoadDestinationLevels();
  void LoadPresets();
  void LoadTally();
  void UpdateNotifyRegistration();
  void OnModelChanged(LxControlModelEventEnum event) override;
  void OnDevNotify(const std::vector<LxDevNotifyData>& records) override;
  // Whether the record completed a pending take on its level.
  bool ApplyCrosspointNotify(const LxDevNotifyData& record, bool& changed);

  // Column texts.
  void PresetInfo(int index, VirtualButtonInfo& button, ColumnText& text);
  void StatusInfo(int index, VirtualButtonInfo& button, ColumnText& text);
  void LevelInfo(int index, VirtualButtonInfo& button, ColumnText& text);
  Row* RowAt(int index, std::int32_t* level = nullptr);
  std::string LevelName(std::int32_t level) const;
  std::string DeviceName(std::int32_t device) const;
  std::string DeviceNameForLevel(std::int32_t device, std::int32_t level) const;
  bool LevelEnabled(std::int32_t level) const;

  // Actions.
  void ApplyConfiguration();
  void OnCommand(Command id);
  bool Allowed(Command id) const { return m_allowed.contains(id); }
  void OnLockProtect(Command id);
  void SendLockProtect(const std::vector<LxLPRSetData>& requests);
  void UpdateLockProtectButtons();
  void ReleasePresets();
  void ClearAllPresets();
  void ToggleLevelMapMode();
  void OnLevelButtonPressed(int index, int state);
  void MapLevelPress(std::int32_t level, const Row& row);
  std::int32_t MappedSourceLevel(std::int32_t level) const;
  void Broadcast(const std::string& text, LxControlModelMsgType type);

  CLxButtonPanel* const m_presetPanel;
  CLxButtonPanel* const m_statusPanel;
  QGroupBox* m_destinationBox = nullptr;
  std::map<int, QGroupBox*> m_boxes;  // 126, 124, 163
  std::map<Command, QPushButton*> m_commands;
  std::set<Command> m_allowed;  // the buttons the workstation may use

  int m_levelRows = 8;
  std::int32_t m_destination = -1;
  std::int32_t m_userId = 0;
  std::int32_t m_source = -1;
  std::map<std::int32_t, Row> m_rows;           // by virtual level
  std::map<std::int32_t, std::int32_t> m_levelOfButton;  // selection index to virtual level
  std::vector<std::int32_t> m_destinationLevels;
  lx::kc5300::LockTable m_destinationLocks, m_presetLocks, m_statusLocks;
  CPresetMapper m_presetMapper;

  bool m_hold = false;
  bool m_savePresets = false;
  bool m_freshSelection = false;
  bool m_levelMapMode = false;
  std::int32_t m_mapSourceLevel = -1;
  std::int32_t m_mapFallbackDevice = -1;
  LxLockProtRel m_releaseMode = lprLxRelease;
};
