// CLx4740: the desk panel with 30 buttons, each with a three-line LCD label and a coloured
// backlight, and an 8-line display of 42 characters. Its buttons come in pages (page 1 the home
// page); it routes one destination at a time (XY) or a multi-destination list (MD): device
// buttons, selection buttons on the XY levels or the MD entries, take, lock and protect,
// presets, salvos, the information page, a panel lock and the set-up menu on the buttons.
//
// A dark button does nothing, so the faces of each state are also the panel's enabling rule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "LabelPanelMenu.h"
#include "LabelRoutePanel.h"
#include "PanelDisplay.h"

namespace lx::panel {

class CLx4740 : public CLxLabelRoutePanel {
 public:
  static constexpr std::int32_t kButtons = 30;
  enum PanelState : std::int32_t {
    kXY = 0, kXYSourceList = 1, kXYSourceDescriptor = 2, kXYDestinationList = 4, kXYDestinationDescriptor = 5,
    kMDPageNumber = 6, kMD = 7, kMDSourceList = 8, kMDSourceDescriptor = 9, kMDDestinationList = 11,
    kMDDestinationDescriptor = 12,
    kMenu = 13, kSalvoArmed = 14, kLevelAssignSource = 15, kLevelAssignDestination = 16, kInformation = 17,
    kPanelLocked = 18, kStateCount = 19,
  };

  CLx4740();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4740(WithoutStateTable);
  ~CLx4740() override;

  const CLabelPanelMenu& Menu() const { return m_menu; }
  const CPanelDisplay* Display() const { return m_display.get(); }

 protected:
  void CreateDisplay() override;
  void Redraw() override;
  void ShowDownloadScreen() override;
  void ClearScreens() override;

 private:
  using Handler = void (CLx4740::*)(LxPanelButton&);
  void FillHandlerTable();
  void Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler);
  void ClearDisplayMessage() override { m_display->ClearMessageText(); }
  void ShowDescriptor(const std::string& descriptor) override { m_display->MakeLabelField(descriptor); }

  // The information page and the paging divider.
  void OnInfo(LxPanelButton& button);
  void OnInfoExit(LxPanelButton& button);
  void OnInfoPageUp(LxPanelButton& button);
  void OnInfoPageDown(LxPanelButton& button);
  void OnPagingDivider(LxPanelButton& button);
  // The MD page-number entry: digits typed on a page of their own choose the page of MD entries.
  void OnMDPagingMode(LxPanelButton& button);
  void OnPageNumberDigit(LxPanelButton& button);
  void ShowPageNumberFaces();
  // The set-up menu (Lx4740Menu.cpp).
  void OnMenu(LxPanelButton& button);
  void OnMenuButton(LxPanelButton& button);
  void ShowMenuPage();
  void DrawMenuDisplay();

  // Faces and display (Lx4740Faces.cpp).
  void UpdateStateLamps();
  void ShowSalvoState();
  void SendDisplay(bool due);
  void ShowXYDisplayPage();
  void ShowMDDisplayPage();
  void ShowInformationPage();

  std::unique_ptr<CPanelDisplay> m_display;
  std::int32_t m_salvoOffset = 0;
  std::int32_t m_messageOffset = 0;
  std::int32_t m_pageSelectionCount = 0;  // the SELECTION buttons of the page the entry began on
  std::int32_t m_typedPage = 0;
  static const LabelMenuLayout kMenuLayout;
  CLabelPanelMenu m_menu{*this, kMenuLayout};
};

// Adds the 4740's factory to a model registry.
void RegisterLx4740(PanelModelRegistry& registry);

}  // namespace lx::panel
