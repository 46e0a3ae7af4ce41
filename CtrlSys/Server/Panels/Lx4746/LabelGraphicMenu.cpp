// The set-up menu pages of the 4746, 4747 and 4748, drawn on their buttons' labels and lamps: the
// shared menu handler (../Lx4749/GraphicXYMDMenu.cpp) acts on the presses, and only a key the page
// lights acts, so a press on a dark key changes nothing. The models differ only in the colour
// page's DARKER key (their shape's menuDarkerKey).
#include <array>
#include <cstdio>
#include <filesystem>

#include "GraphicLocalFile.h"
#include "LabelGraphicModel.h"
#include "LabelPanelMenu.h"
#include "PanelMessage.h"
#include "Platform/Sys/ComputerName.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::panel {

namespace {

constexpr std::uint8_t kChoiceLamp = 0x22;   // the key that shows the current choice
constexpr std::uint8_t kBrighterLamp = 0x21;
constexpr std::uint8_t kDarkerLamp = 0x11;
constexpr std::int32_t kExitKey = 16;
constexpr std::int32_t kCancelKey = 14;
constexpr std::int32_t kSaveKey = 15;
constexpr std::int32_t kBrighterKey = 16;

std::string VersionNumbers(const PanelVersion& version) {
  char text[32];
  std::snprintf(text, sizeof text, "%02ld%02ld%02ld ", static_cast<long>(version[1]), static_cast<long>(version[2]),
                static_cast<long>(version[3]));
  return std::string(text).substr(0, LabelCell::kLineWidth);
}

}  // namespace

void CLabelGraphicModel::ShowMenuKey(std::int32_t button, std::string_view top, std::string_view middle,
                                     std::string_view bottom, std::uint8_t lamp) {
  SetLabelLine(button, 0, top.substr(0, LabelCell::kLineWidth));
  SetLabelLine(button, 1, middle.substr(0, LabelCell::kLineWidth));
  SetLabelLine(button, 2, bottom.substr(0, LabelCell::kLineWidth));
  Buttons().SetLampRange(button, button, lamp);
}

void CLabelGraphicModel::ShowMenuPage() {
  LabelCells().ClearCells();
  Buttons().ClearAllLamps();
  const LxPanelStartParams& params = Params();
  switch (MenuPageShown()) {
    case kMainMenu:
      ShowMenuKey(0, "SOFTWARE", "", "VERSIONS");
      ShowMenuKey(1, "", "USER", "");
      ShowMenuKey(2, "", "PANEL", "");
      ShowMenuKey(3, "LCD", "", "CONTROL");
      break;
    case kVersionsPage: {
      const std::array<PanelVersion, 2> versions = PanelVersions();
      for (std::int32_t i = 0; i < 2; ++i) {
        const PanelVersion& version = versions[static_cast<std::size_t>(i)];
        ShowMenuKey(i, i == 0 ? "BOOT" : "APP", MenuNumberText("SV%04ld-", version[0]), VersionNumbers(version));
      }
      std::string server;
      CModuleVersionInfo().GetInternalName(server);
      ShowMenuKey(2, "SERVER", server.substr(0, 7), server.size() > 7 ? server.substr(7) : std::string());
      break;
    }
    case kUserPage:
      ShowMenuKey(0, "USER", params.userName, "");
      ShowMenuKey(1, "USER ID", "", MenuNumberText("%02ld", params.userId));
      break;
    case kPanelPage: ShowMenuIdentity(); break;
    case kPanelIdPage:
    case kPinPage: ShowMenuPanelIdEntry(); return;
    case kColoursPage: ShowMenuColours(); return;
    default: return;
  }
  ShowMenuKey(kExitKey, "", "EXIT", "");
}

void CLabelGraphicModel::ShowMenuIdentity() {
  const LxPanelStartParams& params = Params();
  ShowMenuKey(0, "Panel ID", "", MenuNumberText("%02ld", params.panelId), MayEditPanelId() ? kChoiceLamp : kMenuKeyLamp);
  ShowMenuKey(1, "PANEL", "NAME", params.panelName);
  ShowMenuKey(2, "IP ADDR", "", "");
  ShowOverTwoLines(LabelCells(), 2, DottedAddress(params.ipAddress));
  ShowMenuKey(3, "SVR_NAME", "", "");
  ShowOverTwoLines(LabelCells(), 3, GetComputerName());
  ShowMenuKey(4, "CFG FILE", "", "");
  ShowOverTwoLines(LabelCells(), 4, std::filesystem::path(ConfigPath()).stem().string());
}

// The typed panel ID on key 0 over the keypad (digits 0 to 9 on keys 1 to 10), then the system
// PIN that confirms it; shown only while the panel may take a new ID.
void CLabelGraphicModel::ShowMenuPanelIdEntry() {
  if (!MayEditPanelId()) return;
  if (MenuPageShown() == kPinPage) {
    ShowMenuKey(0, "NEW ID", PanelIdText(TypedPanelId()), TypedPin() == 0 ? "PIN" : "PIN ****", kChoiceLamp);
  } else {
    ShowMenuKey(0, "Panel ID", "", PanelIdText(TypedPanelId()), kChoiceLamp);
  }
  for (std::int32_t digit = 0; digit <= 9; ++digit) ShowMenuKey(digit + 1, "", std::to_string(digit), "");
  ShowMenuKey(kCancelKey, "", "CANCEL", "");
  ShowMenuKey(kSaveKey, "", "SAVE", "");
}

// The fourteen colour levels, each on a key lit as it governs; while one is chosen, BRIGHTER and
// DARKER light only where the level can move and stay brighter in its HI form than in its LO.
void CLabelGraphicModel::ShowMenuColours() {
  const std::int32_t chosen = ColourRow();
  const LcdColours& levels = Colours();
  for (std::int32_t row = 1; row <= kLcdColourRows; ++row) {
    const auto item = static_cast<std::size_t>(row - 1);
    ShowMenuKey(row - 1, row % 2 == 1 ? "LCD HI" : "LCD LO", LcdColourName(item), LcdLevelText(levels[item]),
                LcdItemLamp(item));
    LabelCells().Cell(row - 1)->marker2 = row == chosen ? 1 : 0;
  }
  if (chosen < 1 || chosen > kLcdColourRows) {
    ShowMenuKey(kSaveKey, "", "EXIT", "");
    return;
  }
  ShowMenuKey(kCancelKey, "", "CANCEL", "");
  ShowMenuKey(kSaveKey, "", "SAVE", "");
  const bool high = chosen % 2 == 1;
  const auto pair = static_cast<std::size_t>((chosen - 1) / 2 * 2);
  const std::int32_t highLevel = levels[pair];
  const std::int32_t lowLevel = levels[pair + 1];
  const bool brighter = high ? highLevel > BrightestColourLevel(chosen) : highLevel < lowLevel - 1;
  const bool darker = high ? highLevel + 1 < lowLevel : lowLevel < DarkestColourLevel(chosen);
  ShowMenuKey(kBrighterKey, "MAKE", "COLOR", "BRIGHTER", brighter ? kBrighterLamp : kLampDark);
  ShowMenuKey(Shape().menuDarkerKey, "MAKE", "COLOR", "DARKER", darker ? kDarkerLamp : kLampDark);
}

}  // namespace lx::panel
