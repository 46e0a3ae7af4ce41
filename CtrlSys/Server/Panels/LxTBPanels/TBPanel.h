// CLxTBPanel: the remote button panels without a display (TB16, TB32), built in the text-panel
// frame. The models differ only in their table (TBPanelTable): tag, keywords, button count and
// which buttons light brighter.
//
// One-touch XY: one destination is current; a destination button makes its device current, a
// source button takes its device there at once on the selected levels and then selects every
// level again, level buttons choose the levels of the next take (breakaway), salvo buttons run
// salvos, the destination-lock button toggles the lock of the current destination, and the
// panel-lock button locks every other button out until it is pressed again.
//
// Lamps: dark, or an intensity (0x10 lower, 0x20 upper illumination) plus the button's base
// value (2 or 1 by the table); 0x25 marks a locked destination and an active panel lock. They go
// out as message 289 with a blank 16-character text, sent when a lamp changed or 5 s passed.
//
// Sub-panel: with its master-panel keyword set, the panel does no routing: presses go to the
// master as expansion presses (the panel registers with a master that does not know it) and
// the master drives its lamps.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "PanelModelFrame.h"

namespace lx::panel {

// An inclusive range of button indexes.
struct ButtonRange {
  std::int32_t first;
  std::int32_t last;
};

struct TBPanelTable {
  PanelModelTraits traits;
  const char* subPanelKeyword;  // the configuration keyword naming the master panel
  // Buttons whose lamps have the base value 2; every other button has 1.
  std::vector<ButtonRange> brightButtons;
};

// The local file ("local.702"), whitespace-separated words, one record a line; other lines are
// skipped. It is only read.
struct TBLocalSettings {
  std::optional<std::int32_t> panelMode;
  std::optional<std::int32_t> xyDestination;
  std::optional<PanelIllumination> illumination;  // upper not above lower gives 100 and 40
};
TBLocalSettings ReadTBLocalFile(std::istream& in);

class CLxTBPanel : public CLxPanelModel {
 public:
  static constexpr std::int32_t kNormalState = 0;
  static constexpr std::int32_t kPanelLockedState = 1;
  static constexpr std::int32_t kStates = 2;
  static constexpr std::int32_t kLockedLamp = 0x25;
  static constexpr std::int32_t kLowerIntensity = 0x10;
  static constexpr std::int32_t kUpperIntensity = 0x20;
  static constexpr std::uint16_t kLampTextLength = 16;
  static constexpr std::uint16_t kLampAttributeLength = 4;

  explicit CLxTBPanel(const TBPanelTable& table);
  ~CLxTBPanel() override;

  HRESULT PostPanelMessage(PanelUpdate update) override;
  // The master panel whose configuration is reloaded with this one's (0: none).
  std::int32_t DependentConfiguration() const override { return m_masterPanelId; }

  std::int32_t MasterPanelId() const { return m_masterPanelId; }
  bool IsSubPanel() const { return m_masterPanelId > 0; }
  bool PanelLocked() const { return m_panelLocked; }
  std::int32_t BaseLampValue(std::int32_t index) const;
  // The lamp message of the panel's buttons as they are lit now.
  std::vector<std::uint8_t> LampPayload();

 protected:
  void ParseConfigLine(const std::string& line) override;
  void LoadLocalConfig() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void ShowDownloadScreen() override { ClearAndSendLamps(); }

 private:
  void PassBtnPress(std::uint8_t button) override;
  void RelayToMaster(std::int32_t index);
  void RegisterWithMaster();
  CLxPanelModel* FindMaster(std::shared_ptr<CLx470xPanel>* keep) const;
  void BuildStateTable();
  void BuildDestinationList();
  void UpdateLamps();
  void SendLamps();
  void ClearAndSendLamps();
  void SendLampMessage();
  void UseIllumination(const PanelIllumination& illumination);

  int OnSourceButton(LxPanelButton* button);
  int OnDestinationButton(LxPanelButton* button);
  int OnDestLockButton(LxPanelButton* button);
  int OnSalvoButton(LxPanelButton* button);
  int OnLevelButton(LxPanelButton* button);
  int OnPanelLockButton(LxPanelButton* button);

  std::int32_t DestinationLamp(const LxPanelButton& button, std::int32_t base);
  std::int32_t SourceLamp(const LxPanelButton& button, std::int32_t base);
  std::int32_t LevelLamp(const LxPanelButton& button, std::int32_t base);

  TBPanelTable m_table;
  bool m_panelLocked = false;
  std::int32_t m_masterPanelId = 0;
};

}  // namespace lx::panel
