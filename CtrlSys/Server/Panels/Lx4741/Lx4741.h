// CLx4741: the desk panel with 18 buttons, each with a three-line LCD label and a coloured
// backlight, and no display of its own. Its buttons come in pages (page 1 the home page); it
// routes one destination at a time (XY) or a multi-destination list (MD) like the 4740, or, in
// the paging mode, offers the configured page's source, destination and salvo buttons and pages
// through them with PAGE UP (back) and PAGE DOWN (its page); the set-up menu is on its buttons.
#pragma once

#include <cstdint>

#include "LabelPanelMenu.h"
#include "LabelRoutePanel.h"

namespace lx::panel {

class CLx4741 : public CLxLabelRoutePanel {
 public:
  static constexpr std::int32_t kButtons = 18;
  enum PanelState : std::int32_t {
    kXY = 0, kXYSourceList = 1, kXYSourceDescriptor = 2, kXYDestinationList = 4, kXYDestinationDescriptor = 5,
    kMD = 6, kMDSourceList = 7, kMDSourceDescriptor = 8, kMDDestinationList = 10, kMDDestinationDescriptor = 11,
    kMenu = 12, kSalvoArmed = 13, kLevelAssignSource = 14, kLevelAssignDestination = 15, kPanelLocked = 16,
    kPaging = 17, kStateCount = 18,
  };

  CLx4741();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4741(WithoutStateTable);
  ~CLx4741() override;

  const CLabelPanelMenu& Menu() const { return m_menu; }
  // The LCD mode of PANEL_BEHAVIOR_MODE ('L_XD' XY and MD operation, else the paging mode).
  std::int32_t LcdMode() const { return m_lcdMode; }

 protected:
  void ResetToDefaultState() override;
  void Redraw() override;
  bool ParseModelLine(const std::string& keyword, std::istream& fields) override;
  // The page keys move by the number of SELECTION buttons among buttons 0 to 15 of the page.
  PagingRule Paging() override;

 private:
  using Handler = void (CLx4741::*)(LxPanelButton&);
  void FillHandlerTable();
  void Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler);
  bool InPagingMode() const;
  void OnPreviousSourceShown(LxPanelButton& button);
  void OnMenu(LxPanelButton& button);
  void OnMenuButton(LxPanelButton& button);
  // The paging mode's faces: the route faces of the functions it offers, its page keys.
  void ShowPagingFaces();
  void ShowXYDisplayFaces();
  void ShowXYStatusFace(LxPanelButton& button);
  void ShowMDStatusFace(LxPanelButton& button);

  std::int32_t m_lcdMode;
  static const LabelMenuLayout kMenuLayout;
  CLabelPanelMenu m_menu{*this, kMenuLayout};
};

// Adds the 4741's factory to a model registry.
void RegisterLx4741(PanelModelRegistry& registry);

}  // namespace lx::panel
