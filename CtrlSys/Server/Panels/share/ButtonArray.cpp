/*
 * Keeps the button records in one vector and, beside it, a map from function tag to the indexes of
 * the buttons that carry it. AddButton fills both, and the lamp setters reach their buttons
 * through the map, mostly by way of ForEach, and change nothing but the lamp field.
 * LampsNeedSending later compares those fields with a shadow of the lamps last reported. The map
 * must therefore hold valid indexes only, and the shadow must stay as long as the button vector.
 * Grow and ReplaceFirstButtons, which change the number of buttons, keep both in step.
 */
#include "ButtonArray.h"


#include <algorithm>

#include "Platform/Sys/TickCount.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kSource = ConfigTag("BSRC");
constexpr std::int32_t kDestination = ConfigTag("BDST");
constexpr std::int32_t kSourceDestination = ConfigTag("B_SD");
constexpr std::int32_t kQuickSource = ConfigTag("BQSR");
constexpr std::int32_t kCategory = ConfigTag("BCTG");
constexpr std::int32_t kLevel = ConfigTag("BLVL");
constexpr std::int32_t kSalvo = ConfigTag("BSVO");
constexpr std::int32_t kSelection = ConfigTag("BSEL");
constexpr std::uint32_t kLampResendMs = 5000;
// Compared with the fourth parameter in SetCategoryLamps: 10 still gets the lamp, 11 does not, and
// the default -1 does.
constexpr std::int32_t kLastPlainCategorySuffix = 10;

// The parameter that device lamps compare in `mode`, -1 when the mode does not apply.
int ComparedParameter(std::int32_t tag, std::int32_t mode) {
  if (mode == 0) return 0;
  // For example, kSource in mode 2 compares parameter 1, while in mode 3 it yields -1, on which
  // LightByParameter returns without touching a lamp.
  const std::int32_t secondMode = tag == kDestination ? 3 : tag == kSource ? 2 : tag == kSourceDestination ? 1 : -1;
  return mode == secondMode ? 1 : -1;
}

// An id of 0 stands for an unassigned parameter and must not enter the set; a null set means that
// nothing is collected.
void AddIfSet(std::set<std::int32_t>* ids, std::int32_t id) {
  if (ids && id != 0) ids->insert(id);
}

// Tests one bit, so 0x21 and 0x22 count as lit but kLampMarked (0x41) does not.
bool Lit(const LxPanelButton& button) { return (button.lamp & kLampSelectedBit) != 0; }

}  // namespace

CButtonArray::CButtonArray(std::int32_t count, std::set<std::int32_t>* deviceIds, std::set<std::int32_t>* categoryIds)
    : m_deviceIds(deviceIds), m_categoryIds(categoryIds) {
  Grow(count);
}

// Adds `count` records to those present; it does not set a total. New records have lamp -1 but
// shadow 0, and since the low byte of -1 is 0xFF, the next LampsNeedSending sees a change.
void CButtonArray::Grow(std::int32_t count) {
  if (count <= 0) return;
  m_buttons.resize(m_buttons.size() + static_cast<std::size_t>(count));
  m_lampShadow.resize(m_buttons.size(), 0);
}

void CButtonArray::AddButton(const LxPanelButton& button) {
  if (button.index < 0) return;
  // Grows just far enough: with 32 buttons, index 40 adds 9 and makes 41. This has to come before
  // `slot` is bound, because resizing can move the records; pointers from an earlier GetButton may
  // dangle for the same reason.
  if (button.index >= Count()) Grow(button.index + 1 - Count());
  LxPanelButton& slot = m_buttons[static_cast<std::size_t>(button.index)];
  // Has to run while the slot still holds the old record, because the old function tag tells which
  // list the index must leave. Otherwise a replaced button would stay listed under its former
  // function.
  if (slot.index != -1) RemoveButtonFromIndex(button.index);
  if (button.function == kCategory) {
    AddIfSet(m_categoryIds, button.params[0]);
  } else if (button.function == kSource) {
    AddIfSet(m_deviceIds, button.params[0]);
    AddIfSet(m_deviceIds, button.params[1]);
  } else if (button.function == kQuickSource || button.function == kSourceDestination) {
    AddIfSet(m_deviceIds, button.params[0]);
  }
  slot = button;
  // The lamp of the incoming record is ignored. Its default of -1 has every bit set, so Lit would
  // take a new selection button for a selected one.
  slot.lamp = kLampOff;
  // A replaced button goes to the end of its list, which shifts the n-th positions that
  // GetLevelButtonLevel and SetSelectionButtonLamp count by.
  m_byFunction[button.function].push_back(button.index);
}

void CButtonArray::ReplaceFirstButtons(const CButtonArray& page, std::int32_t count) {
  // The result is built in a copy and moved in at the end, since the loops below still read this
  // array's own buttons and lists.
  CButtonArray replaced = page;
  // A page with fewer than `count` buttons is padded with empty records, so that the kept buttons
  // land on their old indexes.
  replaced.m_buttons.resize(static_cast<std::size_t>(std::max(count, 0)));
  for (auto& [function, indexes] : replaced.m_byFunction) {
    indexes.erase(std::remove_if(indexes.begin(), indexes.end(), [count](std::int32_t i) { return i >= count; }),
                  indexes.end());
  }
  for (std::int32_t index = count; index < Count(); ++index) replaced.m_buttons.push_back(m_buttons[static_cast<std::size_t>(index)]);
  // The kept buttons are appended after the page's in each list, so n-th positions count the
  // page's buttons first. With count 32 and 48 buttons, indexes 32 to 47 are carried over here.
  for (const auto& [function, indexes] : m_byFunction) {
    for (std::int32_t index : indexes) {
      if (index >= count) replaced.m_byFunction[function].push_back(index);
    }
  }
  // The shadow comes from this array, not from the page: it describes what the panel was last
  // sent, so lamps that differ on the new page are noticed as changes.
  replaced.m_lampShadow = m_lampShadow;
  replaced.m_lampShadow.resize(replaced.m_buttons.size(), 0);
  replaced.m_lastLampSend = m_lastLampSend;
  replaced.m_lampsLost = m_lampsLost;
  *this = std::move(replaced);
}

// Takes the index out of its function list only. The record stays in place and GetButton still
// returns it, but searches and lamp setters that go by function no longer reach it.
void CButtonArray::RemoveButtonFromIndex(std::int32_t index) {
  const LxPanelButton* button = GetButton(index);
  if (!button) return;
  auto list = m_byFunction.find(button->function);
  if (list == m_byFunction.end()) return;
  auto found = std::find(list->second.begin(), list->second.end(), index);
  if (found != list->second.end()) list->second.erase(found);
}

LxPanelButton* CButtonArray::GetButton(std::int32_t index) {
  return index < 0 || index >= Count() ? nullptr : &m_buttons[static_cast<std::size_t>(index)];
}

const LxPanelButton* CButtonArray::GetButton(std::int32_t index) const {
  return const_cast<CButtonArray*>(this)->GetButton(index);
}

const std::vector<std::int32_t>* CButtonArray::FindButtonsByFunction(std::int32_t tag) const {
  auto list = m_byFunction.find(tag);
  // Removal can leave an empty list in the map; it is reported as null too, so a caller that gets
  // a list can count on at least one entry.
  return list == m_byFunction.end() || list->second.empty() ? nullptr : &list->second;
}

// `op` may change the record but must not add or remove buttons, because the loop runs over the
// live index list.
template <class Op>
void CButtonArray::ForEach(std::int32_t tag, Op op) {
  const std::vector<std::int32_t>* indexes = FindButtonsByFunction(tag);
  if (!indexes) return;
  for (std::int32_t index : *indexes) op(m_buttons[static_cast<std::size_t>(index)]);
}

std::int32_t CButtonArray::CountLevelButtons() const {
  const std::vector<std::int32_t>* levels = FindButtonsByFunction(kLevel);
  return levels ? static_cast<std::int32_t>(levels->size()) : 0;
}

std::int32_t CButtonArray::GetLevelButtonLevel(std::int32_t n) const {
  const std::vector<std::int32_t>* levels = FindButtonsByFunction(kLevel);
  if (!levels || n < 0 || n >= static_cast<std::int32_t>(levels->size())) return -1;
  return m_buttons[static_cast<std::size_t>((*levels)[static_cast<std::size_t>(n)])].params[0];
}

std::int32_t CButtonArray::GetSelectedSelectionButton() const {
  std::int32_t selected = -1;
  int lit = 0;
  // The cast is needed because ForEach is not const; the callback takes the button as const and
  // changes nothing.
  const_cast<CButtonArray*>(this)->ForEach(kSelection, [&](const LxPanelButton& button) {
    if (Lit(button) && ++lit == 1) selected = button.params[0];
  });
  return lit == 1 ? selected : -1;
}

bool CButtonArray::AnySelectionButtonLit() const {
  bool any = false;
  const_cast<CButtonArray*>(this)->ForEach(kSelection, [&](const LxPanelButton& button) { any = any || Lit(button); });
  return any;
}

bool CButtonArray::IsSuffixDeadEnd(ILxLocalDB6Itf* localDb, const std::string& descriptor, std::int32_t category,
                                   const LxPanelButton& button) {
  if (button.params[2] < 0) return true;
  // Without a database, or when the call fails, the answer is false, so the selection is treated
  // as able to go on.
  LxBoolean deadEnd = lxbFalse;
  return localDb && SUCCEEDED(localDb->IsSuffixDeadEndSelection(button.params[2], category, descriptor, &deadEnd)) &&
         deadEnd != lxbFalse;
}

void CButtonArray::ClearAllLamps() {
  for (LxPanelButton& button : m_buttons) button.lamp = kLampOff;
}

void CButtonArray::SetLampRange(std::int32_t first, std::int32_t last, std::int32_t state) {
  // `last` is included and both ends are clipped to the array: -5 to 3 sets buttons 0 to 3.
  for (std::int32_t index = std::max(first, 0); index <= last && index < Count(); ++index) {
    m_buttons[static_cast<std::size_t>(index)].lamp = state;
  }
}

void CButtonArray::SetLampsByFunction(std::int32_t tag, std::int32_t state) {
  ForEach(tag, [&](LxPanelButton& button) { button.lamp = state; });
}

void CButtonArray::SetLevelButtonLamp(std::int32_t level, std::int32_t state) {
  ForEach(kLevel, [&](LxPanelButton& button) {
    if (button.params[0] == level) button.lamp = state;
  });
}

void CButtonArray::SetSelectionButtonLamp(std::int32_t n, std::int32_t state) {
  const std::vector<std::int32_t>* selections = FindButtonsByFunction(kSelection);
  if (!selections || n < 0 || n >= static_cast<std::int32_t>(selections->size())) return;
  // `n` is a position in the list of selection buttons, not a button index, hence the second
  // lookup.
  m_buttons[static_cast<std::size_t>((*selections)[static_cast<std::size_t>(n)])].lamp = state;
}

void CButtonArray::SetCategoryLamps(std::int32_t state) {
  ForEach(kCategory, [&](LxPanelButton& button) {
    if (button.params[3] <= kLastPlainCategorySuffix) button.lamp = state;
  });
}

void CButtonArray::SetCategoryButtonLamps(std::int32_t id, std::int32_t state, bool byFirst) {
  ForEach(kCategory, [&](LxPanelButton& button) {
    if (button.params[byFirst ? 0 : 1] == id) button.lamp = state;
  });
}

void CButtonArray::SetSuffixLampsBy(int param, ILxLocalDB6Itf* localDb, const std::string& descriptor,
                                    std::int32_t category, std::int32_t state) {
  if (!localDb) return;
  ForEach(kCategory, [&](LxPanelButton& button) {
    if (button.params[param] < 0) return;
    // Starts as a dead end, and a failed call is skipped as well, so a button gets the state only
    // on a clear answer that its suffix leads on. Other buttons keep their lamps.
    LxBoolean deadEnd = lxbTrue;
    if (SUCCEEDED(localDb->IsSuffixDeadEndSelection(button.params[param], category, descriptor, &deadEnd)) &&
        deadEnd == lxbFalse) {
      button.lamp = state;
    }
  });
}

void CButtonArray::SetSuffixLamps(ILxLocalDB6Itf* localDb, const std::string& descriptor, std::int32_t category,
                                  std::int32_t state) {
  SetSuffixLampsBy(2, localDb, descriptor, category, state);
}

void CButtonArray::SetSuffixLamps2(ILxLocalDB6Itf* localDb, const std::string& descriptor, std::int32_t category,
                                   std::int32_t state) {
  SetSuffixLampsBy(3, localDb, descriptor, category, state);
}

void CButtonArray::LightSalvoButton(std::int32_t salvo) {
  ForEach(kSalvo, [&](LxPanelButton& button) {
    if (button.params[0] == salvo) button.lamp = kLampSource;
  });
}

template <class Accept>
void CButtonArray::LightByParameter(std::int32_t tag, int param, std::int32_t device, std::int32_t lamp,
                                    bool clearUnassigned, Accept accept) {
  if (param < 0) return;
  ForEach(tag, [&](LxPanelButton& button) {
    // The unassigned test comes first, so with `clearUnassigned` a device of 0 lights nothing and
    // puts the unassigned buttons out. For device 7, parameters 7, 0 and 9 give lit, off and
    // unchanged.
    if (clearUnassigned && button.params[param] == 0) {
      button.lamp = kLampOff;
    } else if (button.params[param] == device && accept(button)) {
      button.lamp = lamp;
    }
  });
}

namespace {
constexpr auto kAny = [](const LxPanelButton&) { return true; };
}

void CButtonArray::MarkDestButtonsForDevice(std::int32_t device, std::int32_t mode) {
  LightByParameter(kDestination, ComparedParameter(kDestination, mode), device, kLampMarked, false, kAny);
}

void CButtonArray::MarkSourceButtonsForDevice(std::int32_t device, std::int32_t mode) {
  LightByParameter(kSource, ComparedParameter(kSource, mode), device, kLampMarked, false, kAny);
}

void CButtonArray::MarkSourceDestButtonsForDevice(std::int32_t device, std::int32_t mode) {
  LightByParameter(kSourceDestination, ComparedParameter(kSourceDestination, mode), device, kLampMarked, false, kAny);
}

void CButtonArray::LightDestButtonsForDevice(std::int32_t device, std::int32_t mode) {
  LightByParameter(kDestination, ComparedParameter(kDestination, mode), device, kLampDestination, true, kAny);
}

void CButtonArray::LightSourceButtonsForDevice(std::int32_t device, std::int32_t mode) {
  LightByParameter(kSource, ComparedParameter(kSource, mode), device, kLampSource, true, kAny);
}

// A button for the same device on another level is refused by the callback and keeps its lamp; it
// is not put out.
void CButtonArray::LightSourceButtonsForDeviceLevel(std::int32_t device, std::int32_t level, std::int32_t mode) {
  LightByParameter(kSource, ComparedParameter(kSource, mode), device, kLampSource, true,
                   [level](const LxPanelButton& button) { return button.params[2] == level; });
}

void CButtonArray::LightSourceDestButtons(std::int32_t device, std::int32_t secondDevice, std::int32_t mode) {
  if (mode == 0) LightByParameter(kSourceDestination, 0, device, kLampSource, true, kAny);
  if (mode == 1) LightByParameter(kSourceDestination, 1, secondDevice, kLampDestination, true, kAny);
}

bool CButtonArray::LampsNeedSending() {
  const std::uint32_t now = GetTickCount();
  // Reads and resets the flag in one step, so a loss of lamps forces one send and not every later
  // one.
  bool changed = std::exchange(m_lampsLost, false);
  for (std::size_t i = 0; i < m_buttons.size() && !changed; ++i) {
    // Only the low byte is compared, as the shadow stores no more than that.
    changed = static_cast<std::uint8_t>(m_buttons[i].lamp) != m_lampShadow[i];
  }
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 gives 512
  // ms. Exactly 5000 ms is not yet due.
  if (!changed && now - m_lastLampSend <= kLampResendMs) return false;
  // The whole shadow is renewed even if one lamp changed, so a caller that gets true has to send
  // all lamps; asking again at once gives false.
  for (std::size_t i = 0; i < m_buttons.size(); ++i) m_lampShadow[i] = static_cast<std::uint8_t>(m_buttons[i].lamp);
  m_lastLampSend = now;
  return true;
}

}  // namespace lx::panel
