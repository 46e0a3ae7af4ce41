// CLabelGraphicModel: the label-button desk panels 4746 and 4747 as one implementation on the
// graphic panels' shared XY/MD behaviour (../Lx4749, GraphicXYMDPanel.h). What differs between
// the models is a profile (LabelModelProfiles.cpp, the models side by side): the panel shape,
// the cells each model adds to the shared states, the functions the whole-row states leave
// out, and whether the model can be the client of a master panel.
//
// A client (a 4746 whose configuration names its 4742 master) routes nothing itself: each
// notification update registers it with its master, each press goes to the master, and it
// sends neither lamps nor illumination of its own, except its lamps for an update that finds no
// master. It calls its master without holding its own lock.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "GraphicXYMDPanel.h"
#include "MasterPanelLink.h"

namespace lx::panel {

enum class LabelModel { k4746, k4747, k4748 };

// The extra cells of one model: states, function tag, handler.
struct LabelModelCell {
  std::vector<std::int32_t> states;
  const char* tag;
  const char* name;
  void (CGraphicXYMDPanel::*handler)(LxPanelButton&);
  bool actsWhenDark = false;
};

// Cells of the shared states a model does without: dark and inert there.
struct LabelModelGap {
  std::vector<std::int32_t> states;
  std::vector<const char*> tags;
};

struct LabelModelProfile {
  LabelModel model;
  GraphicModelShape shape;
  std::vector<LabelModelCell> cells;
  std::vector<LabelModelGap> gaps;
  std::initializer_list<const char*> catchAllIgnored;
  // The keywords naming the master panel (none: the model is never a client).
  std::vector<std::string> masterKeywords;
  std::int32_t defaultBehaviour = 0;   // PANEL_BEHAVIOR_MODEL before the configuration
  const char* clientModeName = "";     // the PANEL_BEHAVIOR_MODEL value of the client state
  std::int32_t clientBehaviour = 0;    // and the behaviour value it gives
  const char* unservedModeName = "";   // a PANEL_BEHAVIOR_MODEL value logged as not served
};

class CLabelGraphicModel : public CGraphicXYMDPanel {
 public:
  // The client state after the shared ones: the 4746's expansion state, the 4748's client state.
  static constexpr std::int32_t kClientState = kSharedStateCount;

  // The models' profiles (built where the shared handlers may be named).
  static const LabelModelProfile& Profile(LabelModel model);

  explicit CLabelGraphicModel(const LabelModelProfile& profile);
  ~CLabelGraphicModel() override;

  const LabelModelProfile& Profile() const { return m_profile; }
  bool IsClient() const { return m_master.IsClient(); }
  std::int32_t MasterPanelId() const { return m_master.MasterId(); }
  std::int32_t DependentConfiguration() const override { return m_master.MasterId(); }
  HRESULT PostPanelMessage(PanelUpdate update) override;

 protected:
  void BindModelCells() override;
  std::initializer_list<const char*> CatchAllIgnored() const override { return m_profile.catchAllIgnored; }
  bool ParseOwnLine(const std::string& keyword, std::istream& fields) override;
  void EnterStartState() override;
  void Redraw() override;
  void ComputeLamps() override;
  HRESULT SendIllumination() override;

 private:
  void PassBtnPress(std::uint8_t button) override;
  // The client state's source: taken at once, dark or not.
  void OnClientSource(LxPanelButton& button);
  // A cell that acts on nothing (the 4746's expansion sources, the gaps).
  void OnIgnored(LxPanelButton& button);

  const LabelModelProfile& m_profile;
  CMasterPanelLink m_master;
  bool m_clientMode = false;
  // A client's own lamps go out only for an update that finds no master.
  bool m_drawOwnLamps = false;
};

}  // namespace lx::panel
