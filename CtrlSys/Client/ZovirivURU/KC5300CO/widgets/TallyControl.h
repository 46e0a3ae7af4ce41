// CTallyControl: what the two tally controls share (the tally status of one destination and the
// multi-destination tally). Three columns of buttons in group boxes: the preset sources ("Source
// Preset", panel 104), the routed sources ("Source Status", panel 202) and the control's own third
// column; the page arrows that scroll all three together; the lock, protect, preset-release,
// hold, save and clear buttons, each acting only when the workstation grants it; the three lock
// tables that the routers' notifications keep current; and the four collaborators, the last of
// them the device notification source.
#pragma once

#include <QGroupBox>

#include <map>

#include "PanelControl.h"
#include "TallyCommands.h"
#include "TallyShare.h"

class CTallyControl : public CPanelControl {
 public:
  static constexpr int kPresetPanelID = 104, kStatusPanelID = 202;
  enum Command {
    kClearPresets = 115, kSavePresets = 116, kHold = 117, kPresetRelease = 118, kSrcLock = 119,
    kSrcProtect = 120, kDstLock = 121, kDstProtect = 122, kLevelMap = 162
  };
  static constexpr int kPageUpID = 123, kPageDownID = 125;

  HRESULT SetConfigObj(IUnknown* object) { return TakeConfigObj(object); }
  HRESULT SetNotifySource(IUnknown* object) { return TakeNotifySource(object); }

  CLxButtonPanel& PresetPanel() { return *m_presetPanel; }
  CLxButtonPanel& StatusPanel() { return *m_statusPanel; }
  QPushButton* CommandButton(Command id) const { return m_commands[id]; }

 protected:
  // "Clear All Presets" needs more than the other command buttons at the platform font.
  static constexpr int kClearPresetsWidth = 115;

  struct LockChanges {
    bool presetSources = false, statusSources = false, destinations = false;
    bool Any() const { return presetSources || statusSources || destinations; }
  };

  CTallyControl(QWidget* parent, QSize dialogUnits);

  // The boxes, the page arrows, the three panels (the third with `thirdPanelId`) with buttons of
  // `buttonSize`, and the command buttons (with "Level Map" when asked for).
  void CreateColumns(const char* thirdTitle, int thirdBoxId, int thirdPanelId, QSize buttonSize, bool levelMap);
  // The boxes side by side from `firstBox`, 3 apart; each panel inside its box, `panelHeight`
  // high; below them the preset-release and the lock and protect buttons; the page arrows
  // centred between the boxes and the bottom.
  void PlaceColumns(QRect firstBox, int panelHeight);
  // The release mode, the granted buttons, and Hold and Save Presets as configured.
  void ApplyTallyConfiguration();
  void ConfigureColumns(bool presets, bool status, bool third);
  // Takes a lock notification into the tables; false for any other record.
  bool ApplyLockNotify(const LxDevNotifyData& record, LockChanges& changes);
  void SendLockProtect(const std::vector<LxLPRSetData>& requests);
  std::string LevelName(std::int32_t level) const;
  std::string DeviceName(std::int32_t device) const;
  std::string NameOnLevel(std::int32_t device, std::int32_t level) const;

  // The children are laid out again whenever the control's size changes.
  virtual void Layout() = 0;
  // A granted command button's click.
  virtual void OnCommand(Command id) = 0;

  CLxButtonPanel* const m_presetPanel;
  CLxButtonPanel* const m_statusPanel;
  std::map<int, QGroupBox*> m_boxes;  // preset, status, third
  lx::kc5300::TallyCommands m_commands;
  std::int32_t m_userId = 0;
  bool m_hold = false;
  bool m_savePresets = false;
  LxLockProtRel m_releaseMode = lprLxRelease;
  lx::kc5300::LockTable m_destinationLocks, m_presetLocks, m_statusLocks;

 private:
  void resizeEvent(QResizeEvent* event) override;
  void Page(bool up) override;
  void OnCommandClicked(Command id);

  int m_thirdBoxId = 0;
};
