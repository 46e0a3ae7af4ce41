// CPanelDisplay4707: the 8x42 screen of model 4707, with the route pages it shows: pages of 4
// or 8 lines (the page number on line 3 or 7), an XY title by panel mode, a user view of eight
// configured levels beside the level slots, a second form of each route page with the preset
// column for the preview, and its main menu. Everything else is the screen model's.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "PanelDisplay.h"

namespace lx::panel {

class CPanelDisplay4707 final : public CPanelDisplay {
 public:
  using LevelMap = std::array<std::int32_t, 8>;

  using CPanelDisplay::CPanelDisplay;

  bool ShowMDPage(std::uint32_t linesPerPage) { return ShowMDList(PageLength(linesPerPage), PageLine(linesPerPage), false); }
  bool ShowMDPage2(std::uint32_t linesPerPage) { return ShowMDList(PageLength(linesPerPage), PageLine(linesPerPage), true); }
  // `levelView`: the level slots from the first entry on; else the levels of `levels`.
  bool ShowXYPage(bool selectingSourceLevel, bool selectingDestLevel, std::int32_t panelMode, std::uint32_t linesPerPage,
                  const LevelMap& levels, bool levelView) {
    return ShowXY(selectingSourceLevel, selectingDestLevel, panelMode, linesPerPage, levels, levelView, false);
  }
  bool ShowXYPage2(bool selectingSourceLevel, bool selectingDestLevel, std::int32_t panelMode, std::uint32_t linesPerPage,
                   const LevelMap& levels, bool levelView) {
    return ShowXY(selectingSourceLevel, selectingDestLevel, panelMode, linesPerPage, levels, levelView, true);
  }
  bool ShowMainMenuPage();
  // The set-up pages below the main menu; each clears the screen first.
  bool ShowVersionsPage(std::string_view bootVersion, std::string_view serverName);
  bool ShowUserIdPage(std::int32_t userId);
  bool ShowPanelMenuPage();
  bool ShowPanelIdEntryPage(std::int32_t shownId, bool badPin);
  // `pinDigits` stars stand for the keyed digits.
  bool ShowPinEntryPage(std::int32_t pinDigits, bool badPin);
  bool ShowIlluminationMenuPage(std::int32_t lower, std::int32_t upper);

 private:
  static std::int32_t PageLength(std::uint32_t linesPerPage) { return linesPerPage == 4 ? 4 : kLines; }
  static int PageLine(std::uint32_t linesPerPage) { return linesPerPage == 4 ? 3 : kLines - 1; }
  bool ShowXY(bool selectingSourceLevel, bool selectingDestLevel, std::int32_t panelMode, std::uint32_t linesPerPage,
              const LevelMap& levels, bool levelView, bool withPreset);
  void ShowXYTitle(std::int32_t panelMode);
  void ShowMenuFooter(std::string_view backText);
};

}  // namespace lx::panel
