// CLxOnePressPanel: the desk panels without a display that route at one press (the 4704 and
// 4706 are built on it). Standing alone, a destination button picks the XY destination and a
// source button takes its source there at once; previous-source, free-source and salvo buttons
// act while lit. The destinations the buttons name are followed through the multi-destination
// list, so every destination button shows what it carries.
//
// Configured as a sub-panel (the model's "<keyword>_SUBPANEL" line naming a master panel) it
// routes nothing itself: it registers with its master as an expansion panel on every
// notification post and hands the master each press; the master drives its lamps. A press that
// finds the master unaware of the panel registers it instead and is lost.
//
// The lamp message is the display message with an empty two-line text (16 blanks, four zero
// attributes) and the lamp bytes of the panel's buttons; it goes out when a lamp changed or 5 s
// have passed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "MasterPanelLink.h"
#include "PanelModelFrame.h"

namespace lx::panel {

class CLxOnePressPanel : public CLxPanelModel {
 public:
  static constexpr std::uint16_t kLampTextLength = 16;
  static constexpr std::uint16_t kLampAttributeLength = 4;

  // `subPanelKeyword`: the configuration keyword naming the master panel.
  CLxOnePressPanel(const PanelModelTraits& traits, std::string subPanelKeyword);

  std::int32_t DependentConfiguration() const override { return m_master.MasterId(); }
  bool IsSubPanel() const { return m_master.IsClient(); }
  // Stand-alone: the frame's posts, and a notification post also redraws (the 5-s lamp resend).
  // Sub-panel: a notification post registers with the master (dark lamps while it is unknown),
  // a download start sends dark lamps, the others do nothing.
  HRESULT PostPanelMessage(PanelUpdate update) override;
  // The lamp message of the panel's buttons as they are.
  std::vector<std::uint8_t> LampPayload();

 protected:
  // Binds the one-press handlers (source take, destination, salvo, previous and free source)
  // in `state`.
  void BindOnePressHandlers(std::int32_t state);
  // The lamps from the routing state: every programmed button lit dim, the XY destination's
  // buttons and its current source's buttons bright.
  virtual void UpdateLamps();
  void Redraw() override;
  void ResetToDefaultState() override;
  void ShowDownloadScreen() override { SendBlankLamps(); }
  // PANEL_CONFIG of these panels has no panel-mode field: the destination comes first.
  void ParseConfigLine(const std::string& line) override;
  bool ParseModelLine(const std::string& keyword, std::istream& fields) override;

 private:
  void PassBtnPress(std::uint8_t button) override;
  void RegisterWithMaster();
  void RelayPress(std::int32_t index);
  void SendLamps();
  void SendBlankLamps();
  void SendLampMessage();
  void BuildDestinationList();

  int OnSourceTake(LxPanelButton* button);
  int OnDestination(LxPanelButton* button);
  int OnSalvo(LxPanelButton* button);
  int OnPreviousSource(LxPanelButton* button);
  int OnFreeSource(LxPanelButton* button);

  std::string m_subPanelKeyword;
  CMasterPanelLink m_master;
};

}  // namespace lx::panel
