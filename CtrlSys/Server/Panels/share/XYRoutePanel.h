// What the desk panels that route one destination at a time (4703, 4709) do and show alike:
// the level buttons' breakaway, their lamps, the lock and protect lamps of the shown level, the
// take-option lamps, the breakaway mark on the status line and the salvo page.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ConfigAtom.h"
#include "PanelObject.h"

namespace lx::panel {

// The lamps of these panels: intensity (1 dim, 2 bright) in the high nibble, colour in the low
// one; colour 1 for the destination side, take, lock and protect, colour 2 for the others.
inline constexpr std::int32_t kDim1 = 0x11;
inline constexpr std::int32_t kDim2 = 0x12;
inline constexpr std::int32_t kLit1 = 0x21;
inline constexpr std::int32_t kLit2 = 0x22;

struct FunctionLamp {
  constexpr FunctionLamp(const char (&function)[5], std::int32_t value) : tag(ConfigTag(function)), lamp(value) {}
  constexpr FunctionLamp(std::int32_t functionTag, std::int32_t value) : tag(functionTag), lamp(value) {}
  std::int32_t tag;
  std::int32_t lamp;
};
class CButtonArray;

// Each function's buttons get its lamp, in the order given.
void SetFunctionLamps(CButtonArray& buttons, std::initializer_list<FunctionLamp> lamps);

class CMultiLineDisplay;
class CSingleDstRoute;
class CSingleLevelRoute;

// A level button: with all levels selected only this level is; in breakaway the level toggles.
// Answers the level the display then follows: this one when it is a selected breakaway level,
// else 0.
std::int32_t PressLevelButton(CSingleDstRoute& route, std::int32_t level);
// Each level button dark for a level the destination lacks; otherwise bright when selected, in
// colour 1 when the level carries no source or `shownSource`, else colour 2.
void SetLevelButtonLamps(CButtonArray& buttons, const CSingleDstRoute& route, std::int32_t shownSource);
// Lock and protect of `level`: locked lights the lock key bright and darkens protect; protected
// lights protect and leaves the lock key (dim) only to the user who protected it. Nothing
// without a level.
void SetLockProtectLamps(CButtonArray& buttons, const CSingleLevelRoute* level, std::int32_t userId);
// Broadcast, reverse and chop, bright while set.
void SetTakeFlagLamps(CButtonArray& buttons, const TakeFlagsText& flags);
// True when a level of the destination carries a source other than `current`'s (breakaway).
bool HasBreakawayMark(const CSingleDstRoute& route, const CSingleLevelRoute* current);
// "SALVO   " and the name of the salvo at 1-based `number`; whether the display is due.
bool ShowSalvoPage(CMultiLineDisplay& display, const std::vector<PanelSalvoEntry>& salvos, std::int32_t number);

}  // namespace lx::panel
