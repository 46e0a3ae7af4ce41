/*
 * Holds the key and lamp rules for panels that route one destination at a time. The functions keep
 * no state: they read the route and write to the button array or display passed in. Only
 * PressLevelButton changes the route, so lamps are set after it to show the new selection.
 */
#include "XYRoutePanel.h"

#include "ButtonArray.h"
#include "ConfigAtom.h"
#include "MultiLineDisplay.h"
#include "SingleDstRoute.h"

namespace lx::panel {

void SetFunctionLamps(CButtonArray& buttons, std::initializer_list<FunctionLamp> lamps) {
  for (const FunctionLamp& entry : lamps) buttons.SetLampsByFunction(entry.tag, entry.lamp);
}

// Without breakaway the pressed level replaces the selection; in breakaway the press toggles it.
// Returns the level only if it is now selected in breakaway, otherwise 0.
std::int32_t PressLevelButton(CSingleDstRoute& route, std::int32_t level) {
  if (!route.IsBreakaway()) {
    route.DeselectAllLevels();
    route.SelectLevel(level);
  } else if (route.IsLevelSelected(level)) {
    route.DeselectLevel(level);
  } else {
    route.SelectLevel(level);
  }
  return route.IsBreakaway() && route.IsLevelSelected(level) ? level : 0;
}

void SetLevelButtonLamps(CButtonArray& buttons, const CSingleDstRoute& route, std::int32_t shownSource) {
  for (std::int32_t n = 0; n < buttons.CountLevelButtons(); ++n) {
    const std::int32_t level = buttons.GetLevelButtonLevel(n);
    if (level < 1 || !route.IsLevelAvailable(level)) {
      buttons.SetLevelButtonLamp(level, kLampOff);
      continue;
    }
    const std::int32_t source = route.GetSourceDevice(level);
    const std::int32_t brightness = route.IsLevelSelected(level) ? 0x20 : 0x10;
    // A selected level gets 0x21 when it has no source or the shown one, and 0x22 for another
    // source; unselected levels get 0x11 or 0x12.
    buttons.SetLevelButtonLamp(level, brightness + (source < 1 || source == shownSource ? 1 : 2));
  }
}

void SetLockProtectLamps(CButtonArray& buttons, const CSingleLevelRoute* level, std::int32_t userId) {
  if (!level) return;
  std::int32_t lock = kDim1;
  std::int32_t protect = kDim1;
  if (level->DestLprState() == lprLxLock) {
    lock = kLit1;
    protect = kLampOff;
  } else if (level->DestLprState() == lprLxProtect) {
    // Under the user's own protect the lock lamp stays dim; under another user's it goes dark.
    lock = level->DestLprUser() == userId ? kDim1 : kLampOff;
    protect = kLit1;
  }
  buttons.SetLampsByFunction(ConfigTag("B_DL"), lock);
  buttons.SetLampsByFunction(ConfigTag("B_DP"), protect);
}

void SetTakeFlagLamps(CButtonArray& buttons, const TakeFlagsText& flags) {
  // Both lamps read flags[0], so at most one of them is lit.
  buttons.SetLampsByFunction(ConfigTag("BBCT"), flags[0] == 2 ? kLit2 : kDim2);
  buttons.SetLampsByFunction(ConfigTag("BREV"), flags[0] == 1 ? kLit2 : kDim2);
  buttons.SetLampsByFunction(ConfigTag("BCHP"), flags[1] ? kLit2 : kDim2);
}

bool HasBreakawayMark(const CSingleDstRoute& route, const CSingleLevelRoute* current) {
  if (!current) return false;
  for (std::int32_t slot = 0; slot <= route.GetSlotCount(); ++slot) {
    const CSingleLevelRoute* level = route.FindLevelAtSlot(slot);
    if (!level) continue;
    const std::int32_t source = route.GetSourceDevice(level->LevelId());
    // Levels without a source do not count as breakaway.
    if (source >= 1 && source != current->Source().lDevID) return true;
  }
  return false;
}

bool ShowSalvoPage(CMultiLineDisplay& display, const std::vector<PanelSalvoEntry>& salvos, std::int32_t number) {
  display.Clear();
  display.WriteText("SALVO   ", 0);
  // Salvos count from 1; a number outside the list leaves only the heading.
  if (number >= 1 && number <= static_cast<std::int32_t>(salvos.size())) {
    display.WriteText(salvos[static_cast<std::size_t>(number - 1)].mnemonic, CMultiLineDisplay::kLineWidth);
  }
  return display.NeedsSending();
}

}  // namespace lx::panel
