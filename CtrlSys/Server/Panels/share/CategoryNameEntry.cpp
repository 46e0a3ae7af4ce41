/*
 * Builds the name of a device within a chosen category, either suffix by suffix or by paging
 * through the category's devices, and shows it as a text line and as key lamps. Choose sets the
 * category and starts with an empty name; category 0 means that none is chosen. The name itself is
 * the paging cursor: Step and PageLamps look up its device and position in the local database each
 * time. Most lookups first turn the category id into the database's index through CategoryIndex.
 */
#include "CategoryNameEntry.h"

#include "ButtonArray.h"
#include "ConfigAtom.h"
#include "PanelObject.h"
#include "SingleDstRoute.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::panel {

void CCategoryNameEntry::Choose(std::int32_t category) {
  m_category = category;
  m_name.clear();
  m_scrolling = false;
}

void CCategoryNameEntry::Clear() {
  m_category = 0;
  m_name.clear();
}

// A true result also means that there is a local database, which is why callers use LocalDb()
// without a test of their own afterwards. Ids below 1, a failed call, an index of -1 and an
// exception all give false.
bool CCategoryNameEntry::CategoryIndex(std::int32_t* index) const {
  ILxLocalDB6Itf* db = m_panel.LocalDb();
  if (!db || m_category < 1) return false;
  try {
    return SUCCEEDED(db->GetIndexForCategory(m_category, index)) && *index != -1;
  } catch (...) {
    lx::LogCaught(m_panel, "CCategoryNameEntry::CategoryIndex() calling GetIndexForCategory() on LocalDB");
    return false;
  }
}

void CCategoryNameEntry::AppendSuffix(std::int32_t suffixId) {
  ILxLocalDB6Itf* db = m_panel.LocalDb();
  std::string suffix;
  // An empty suffix is not recorded, so that each recorded length stands for real text.
  if (!db || FAILED(db->GetSuffixByID(suffixId, &suffix)) || suffix.empty()) return;
  m_name += suffix;
  // The lengths let RemoveLastSuffix undo whole suffixes: after "CAM" and "12" they are 3 and 2,
  // and one removal leaves "CAM".
  m_suffixLengths.push_back(static_cast<std::int32_t>(suffix.size()));
}

bool CCategoryNameEntry::RemoveLastSuffix() {
  if (m_suffixLengths.empty()) return false;
  const auto cut = static_cast<std::size_t>(m_suffixLengths.back());
  // The check keeps the subtraction from wrapping below zero; a length greater than the name
  // leaves the name as it is.
  if (cut <= m_name.size()) m_name.resize(m_name.size() - cut);
  m_suffixLengths.pop_back();
  return true;
}

bool CCategoryNameEntry::FindDevice(std::int32_t* device) const {
  std::int32_t index = 0;
  if (!CategoryIndex(&index)) return false;
  try {
    return SUCCEEDED(m_panel.LocalDb()->GetDeviceByDescriptor(index, m_name, device));
  } catch (...) {
    lx::LogCaught(m_panel, "CCategoryNameEntry::FindDevice() calling GetDeviceByDescriptor() on LocalDB");
    return false;
  }
}

bool CCategoryNameEntry::NameFromDevice(std::int32_t index, std::int32_t device) {
  std::string descriptor;
  // On failure or an empty descriptor the present name is kept, so the paging cursor is not lost.
  if (FAILED(m_panel.LocalDb()->GetDescriptorForDevice(index, device, &descriptor)) || descriptor.empty()) {
    return false;
  }
  m_name = descriptor;
  return true;
}

// Returns whether paging starts from the given device; `named` tells separately whether a name was
// found. A source device only has to be above 0, while for the other type it must also have a
// descriptor in this category.
bool CCategoryNameEntry::StartScroll(std::int32_t type, std::int32_t device, bool* named) {
  *named = false;
  std::int32_t index = 0;
  if (!CategoryIndex(&index)) return false;
  ILxLocalDB6Itf* db = m_panel.LocalDb();
  std::string descriptor;
  const bool current =
      type == kSourceType
          ? device > 0
          : device > 0 && SUCCEEDED(db->GetDescriptorForDevice(index, device, &descriptor)) && !descriptor.empty();
  // With no usable device, paging begins at the first device of the category, at position 0.
  if (!current) {
    device = 0;
    db->GetDeviceByIndex(index, 0, type, &device);
  }
  *named = NameFromDevice(index, device);
  return current;
}

bool CCategoryNameEntry::Step(std::int32_t type, bool forward) {
  ILxLocalDB6Itf* db = m_panel.LocalDb();
  std::int32_t index = 0;
  std::int32_t device = 0;
  std::int32_t position = 0;
  std::int32_t count = 0;
  // The order matters: each lookup needs the result of the one before, from category index to
  // device to position, and the first failure ends the step with the name unchanged.
  if (!CategoryIndex(&index) || FAILED(db->GetDeviceByDescriptor(index, m_name, &device)) ||
      FAILED(db->GetIndexForDevice(index, type, device, &position)) ||
      FAILED(db->GetDeviceCountForCategoryAtIndex(index, type, &count))) {
    return false;
  }
  std::int32_t next = forward ? position + 1 : position - 1;
  // Wraps at both ends: with 5 devices, forward from 4 goes to 0 and back from 0 goes to 4.
  if (next > count - 1 || next < 0) next = forward ? 0 : count - 1;
  return SUCCEEDED(db->GetDeviceByIndex(index, next, type, &device)) && NameFromDevice(index, device);
}

void CCategoryNameEntry::Page(const CSingleDstRoute& route, bool source, bool forward,
                              const std::function<void()>& apply) {
  const std::int32_t type = DeviceType(source);
  if (!m_scrolling) {
    m_scrolling = true;
    const std::int32_t device =
        source ? route.GetPresetDeviceAtSlot(route.GetFirstSelectedSlot()) : route.DestinationDevice();
    bool named = false;
    const bool fromCurrent = StartScroll(type, device, &named);
    // The starting name is applied before the step below, so the first key press can call `apply`
    // twice.
    if (named) apply();
    // The first device of the category is already the result of this key press; stepping on would
    // skip it.
    if (!fromCurrent) return;
  }
  if (Step(type, forward)) apply();
}

void CCategoryNameEntry::PageLamps(std::int32_t type, bool continuous, std::int32_t lamp, std::int32_t* up,
                                   std::int32_t* down) const {
  *up = *down = kLampOff;
  // Before paging starts there is no position to judge by, so a chosen category lights both keys.
  if (!m_scrolling) {
    if (m_category != 0) *up = *down = lamp;
    return;
  }
  ILxLocalDB6Itf* db = m_panel.LocalDb();
  std::int32_t index = 0;
  std::int32_t count = 0;
  std::int32_t device = 0;
  std::int32_t position = 0;
  // If a lookup fails, both lamps stay off as set above. Without `continuous`, the up lamp is off
  // at the last device and the down lamp at the first, so a single device leaves both dark.
  if (CategoryIndex(&index) && SUCCEEDED(db->GetDeviceCountForCategoryAtIndex(index, type, &count)) &&
      SUCCEEDED(db->GetDeviceByDescriptor(index, m_name, &device)) &&
      SUCCEEDED(db->GetIndexForDevice(index, type, device, &position))) {
    *up = position == count - 1 && !continuous ? kLampOff : lamp;
    *down = position == 0 && !continuous ? kLampOff : lamp;
  }
}

void CCategoryNameEntry::SetKeyLamps(CButtonArray& buttons, bool source, std::int32_t lamp) const {
  // With a category chosen, the keys offer the suffixes that can follow the name so far; without
  // one, they offer the categories themselves, and a key counts if its parameter for this side is
  // above 0. Other keys keep their lamps.
  if (m_category != 0) {
    buttons.SetSuffixLamps2(m_panel.LocalDb(), m_name, m_category, lamp);
    return;
  }
  const std::vector<std::int32_t>* keys = buttons.FindButtonsByFunction(ConfigTag("BCTG"));
  if (!keys) return;
  for (std::int32_t index : *keys) {
    LxPanelButton* key = buttons.GetButton(index);
    if (key->params[source ? 0 : 1] > 0) key->lamp = lamp;
  }
}

bool CCategoryNameEntry::NameLine(std::size_t width, std::string* line) const {
  if (m_category == 0) {
    *line = std::string(width, ' ');
    return true;
  }
  std::int32_t index = 0;
  std::string category;
  if (!CategoryIndex(&index) || FAILED(m_panel.LocalDb()->GetCategoryNameByIndex(index, &category))) return false;
  std::string text = category.substr(0, width);
  // The category text is cut to `width` first, so this cannot go below zero.
  const std::size_t room = width - text.size();
  // A name that is too long loses its beginning, so the latest characters stay visible: with width
  // 8, "CAM" and "123456" give "CAM23456", while "CAM" and "12" give "CAM12___".
  text += m_name.size() > room ? m_name.substr(m_name.size() - room) : m_name;
  text.resize(width, '_');
  *line = text;
  return true;
}

}  // namespace lx::panel
