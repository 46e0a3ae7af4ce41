// CTallyStatus: the selected destination's levels, one row per virtual level of its level set,
// in three columns: the preset source of the next take ("Source Preset"), the source routed now
// with its state ("Source Status"), and the level with the destination's lock state ("Levels").
// The level buttons choose the levels of the next take and drive the level mapping; a row of
// buttons locks, protects and releases, holds the level selection, keeps, clears and releases
// presets. The control follows the control model's events and the routers' notifications, and
// sends its explanatory texts to the model's listeners.
#pragma once

#include <QGroupBox>

#include <map>
#include <set>
#include <vector>

#include "TallyControl.h"
#include "Utilities/Routing/PresetMapper.h"

class CTallyStatus : public CTallyControl {
 public:
  static constexpr int kLevelsPanelID = 203;

  explicit CTallyStatus(QWidget* parent = nullptr);

  // 1 while Save Presets is down.
  std::int32_t GetHoldPresetState() const { return m_savePresets ? 1 : 0; }
  void SetDisplayInfo(int levels, bool resizable);
  QSize GetDisplaySize() const { return {280, 42 * m_levelRows + 145}; }

  CLxButtonPanel& LevelsPanel() { return *m_panel; }
  QString DestinationTitle() const { return m_destinationBox->title(); }

  // ILxButtonPanelCallbacks
  void ButtonPressed(int panelId, int index, int state) override;
  void GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) override;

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

  // Lifetime and layout.
  void Create() override;
  void Refresh() override;
  void CreateChildren();
  void Layout() override;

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
  void PresetInfo(int index, VirtualButtonInfo& button, std::string& text);
  void StatusInfo(int index, VirtualButtonInfo& button, std::string& text);
  void LevelInfo(int index, VirtualButtonInfo& button, std::string& text);
  Row* RowAt(int index, std::int32_t* level = nullptr);
  bool LevelEnabled(std::int32_t level) const;

  // Actions.
  void OnCommand(Command id) override;
  void OnLockProtect(Command id);
  void UpdateLockProtectButtons();
  void ReleasePresets();
  void ClearAllPresets();
  void ToggleLevelMapMode();
  void OnLevelButtonPressed(int index, int state);
  void MapLevelPress(std::int32_t level, const Row& row);
  std::int32_t MappedSourceLevel(std::int32_t level) const;
  void Broadcast(const std::string& text, LxControlModelMsgType type);

  QGroupBox* m_destinationBox = nullptr;

  int m_levelRows = 8;
  std::int32_t m_destination = -1;
  std::int32_t m_source = -1;
  std::map<std::int32_t, Row> m_rows;           // by virtual level
  std::map<std::int32_t, std::int32_t> m_levelOfButton;  // selection index to virtual level
  std::vector<std::int32_t> m_destinationLevels;
  CPresetMapper m_presetMapper;

  bool m_freshSelection = false;
  bool m_levelMapMode = false;
  std::int32_t m_mapSourceLevel = -1;
  std::int32_t m_mapFallbackDevice = -1;
};
