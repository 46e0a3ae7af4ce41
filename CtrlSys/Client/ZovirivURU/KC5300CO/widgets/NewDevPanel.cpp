/*
 * Shows the devices of the model's current category as a scrolling grid of buttons, sources or
 * destinations according to the selection mode, and makes a pressed device the model's current
 * one. The selection lives in the model and is read anew for each drawing, press or rebuild.
 * DeviceAt and IndexOf translate between button index and device in opposite directions, so they
 * and ButtonCount must number the buttons alike. m_relative picks the numbering: devices packed
 * one after another, or fixed positions that can leave gaps. The user category is served from a
 * copy that Rebuild refreshes, the other categories from the local database.
 */
#include "NewDevPanel.h"

#include <algorithm>
#include <vector>

#include "ControlLook.h"

using BitmapButton::Arrow;
using BitmapButton::kArrowSize;

namespace {

constexpr std::int32_t kUserCategory = -2;
constexpr std::int32_t kAnyDevice = 3;

}  // namespace

CNewDevPanel::CNewDevPanel(QWidget* parent) : CPanelControl(parent, {0, 0}, Needs::ModelAndDatabase) {
  resize(GetDisplaySize());
}

// Just stores the grid; the new size shows when GetDisplaySize is next asked.
void CNewDevPanel::SetDisplayInfo(int rows, int columns, bool) {
  m_rows = rows;
  m_columns = columns;
}

// Each column takes 69 pixels (65 for the button, 4 between) and each row 35 (32 and 3), with 36
// more in width for the arrows. Four columns and seven rows give 312 by 244.
QSize CNewDevPanel::GetDisplaySize() const { return {m_columns * 69 + 36, std::max(m_rows * 35, 140) - 1}; }

// Compares with S_OK itself, so S_FALSE, though a success code, means fixed positions.
void CNewDevPanel::ConfigurationChanged() { m_relative = m_config->UseRelativeDeviceButtonPosition() == S_OK; }

void CNewDevPanel::Create() {
  SetUpButtonPanel({65, 32}, {4, 3});
  m_panel->setGeometry(rect());
  m_panel->show();
  const Arrow arrows[] = {Arrow::Top, Arrow::Bottom, Arrow::PageUp, Arrow::PageDown, Arrow::LineUp, Arrow::LineDown};
  // Three pairs down the right edge, a gap above each pair.
  const int gap = (height() - 204) / 4, left = width() - kArrowSize;
  std::vector<CPanelScrollButtons::ArrowButton> buttons;
  int top = gap;
  for (int i = 0; i < 6; ++i) {
    // An odd i is the lower arrow of a pair, 36 below the upper one; an even i starts the next
    // pair after a gap. At height 244 the gap is 10, so the first pair stands at 10 and 46.
    if (i > 0) top += i % 2 == 1 ? 36 : kArrowSize + gap;
    // Ids count up from kTopID, so the order of the arrows array decides which id each arrow gets.
    buttons.push_back({kTopID + i, arrows[i], QPoint(left, top)});
  }
  m_navigation = std::make_unique<CPanelScrollButtons>(this, *m_panel, buttons);
  m_navigation->Update();
}


std::optional<CNewDevPanel::Selection> CNewDevPanel::CurrentSelection() const {
  Selection selection;
  // Without a mode there is no telling which device to read, so callers get nothing and leave the
  // panel as it is. Any mode other than 1 reads the destination.
  if (FAILED(m_model->GetDeviceSelectionMode(&selection.mode))) return std::nullopt;
  if (selection.mode == 1) {
    m_model->GetSourceDeviceID(&selection.device);
  } else {
    m_model->GetDestinationDeviceID(&selection.device);
  }
  m_model->GetCategoryIndex(&selection.categoryIndex);
  return selection;
}

void CNewDevPanel::CopyUserCategory() {
  // Cleared first, so that without a configuration the user category is empty instead of stale.
  m_userCategory.clear();
  if (m_config) m_config->GetUserCategoryConfiguration(&m_userCategory);
}

int CNewDevPanel::ButtonCount(std::int32_t categoryIndex) const {
  if (categoryIndex == kUserCategory) {
    // The empty test also protects the next line, as std::ranges::max must not be given an empty
    // range. Entries at positions 0, 4 and 9 make 3 buttons when relative, otherwise 10 with gaps.
    if (m_relative || m_userCategory.empty()) return static_cast<int>(m_userCategory.size());
    return std::ranges::max(m_userCategory, {}, &UserCategoryInfo::mButtonIndex).mButtonIndex + 1;
  }
  std::int32_t count = 0;
  if (FAILED(m_localDb->GetDeviceCountForCategoryAtIndex(categoryIndex, kAnyDevice, &count))) return 0;
  if (m_relative || count == 0) return count;
  std::int32_t last = -1, selectionIndex = -1;
  // With fixed positions, the last device in index order is taken to have the highest position,
  // which sets the count.
  if (FAILED(m_localDb->GetDeviceByIndex(categoryIndex, count - 1, kAnyDevice, &last)) ||
      FAILED(m_localDb->GetSelectionIndexForDevice(categoryIndex, last, &selectionIndex))) {
    return 0;
  }
  return selectionIndex + 1;
}

std::optional<std::int32_t> CNewDevPanel::DeviceAt(std::int32_t categoryIndex, int index) const {
  if (categoryIndex == kUserCategory) {
    if (m_relative) {
      if (index >= static_cast<int>(m_userCategory.size())) return std::nullopt;
      return m_userCategory[index].mDeviceID;
    }
    const auto entry = std::ranges::find(m_userCategory, index, &UserCategoryInfo::mButtonIndex);
    // No entry at this position is a gap in the layout, not an error.
    if (entry == m_userCategory.end()) return std::nullopt;
    return entry->mDeviceID;
  }
  std::int32_t device = -1;
  const HRESULT found = m_relative ? m_localDb->GetDeviceByIndex(categoryIndex, index, kAnyDevice, &device)
                                   : m_localDb->GetDeviceBySelectionIndex(categoryIndex, index, &device);
  if (FAILED(found)) return std::nullopt;
  return device;
}

// Gives -1 for a device the category does not hold. If the user category lists a device twice, the
// first entry counts.
int CNewDevPanel::IndexOf(std::int32_t categoryIndex, std::int32_t device) const {
  if (categoryIndex == kUserCategory) {
    const auto entry = std::ranges::find(m_userCategory, device, &UserCategoryInfo::mDeviceID);
    if (entry == m_userCategory.end()) return -1;
    return m_relative ? static_cast<int>(entry - m_userCategory.begin()) : entry->mButtonIndex;
  }
  std::int32_t index = -1;
  const HRESULT found = m_relative ? m_localDb->GetIndexForDevice(categoryIndex, kAnyDevice, device, &index)
                                   : m_localDb->GetSelectionIndexForDevice(categoryIndex, device, &index);
  return FAILED(found) ? -1 : index;
}

void CNewDevPanel::Rebuild() {
  const std::optional<Selection> selection = CurrentSelection();
  if (!selection) return;
  // The copy must be fresh before IndexOf and ButtonCount, which both read it.
  if (selection->categoryIndex == kUserCategory) CopyUserCategory();
  // A device the category does not hold shows the first page with nothing selected.
  const int index = IndexOf(selection->categoryIndex, selection->device);
  m_panel->SetNumberOfVirtualButtons(ButtonCount(selection->categoryIndex));
  m_panel->ScrollToButton(std::max(0, index));
  m_panel->ClearSelection();
  m_panel->SelectVirtualButton(index);
  m_navigation->Update();
}

// Moves the highlight without scrolling, so the operator keeps the page in view.
void CNewDevPanel::SelectCurrentDevice() {
  const std::optional<Selection> selection = CurrentSelection();
  if (!selection) return;
  m_panel->ClearSelection();
  m_panel->SelectVirtualButton(IndexOf(selection->categoryIndex, selection->device));
}

void CNewDevPanel::OnModelChanged(LxControlModelEventEnum event) {
  // The switch is asked first, so it sees events even before the panel is created.
  if (FollowDeviceSelectSwitch(event) || !IsCreated()) return;
  std::int32_t mode = 0;
  m_model->GetDeviceSelectionMode(&mode);
  switch (event) {
    case cmcLxSrcDeviceChangedEvent:
      // A source change matters just while sources are listed; the destination case below mirrors
      // this.
      if (mode == 1) SelectCurrentDevice();
      break;
    case cmcLxDstDeviceChangedEvent:
      if (mode == 2) SelectCurrentDevice();
      break;
    case cmcLxSelectionModeChangedEvent:
    case cmcLxCategoryChangedEvent: Rebuild(); break;
    default: break;
  }
}

void CNewDevPanel::GetButtonInfo(int, int first, int, std::vector<VirtualButtonInfo>& info) {
  if (!IsCreated()) return;
  const std::optional<Selection> selection = CurrentSelection();
  if (!selection) return;
  const bool sources = selection->mode == 1;
  const int typeBit = sources ? 1 : 2;
  for (std::size_t i = 0; i < info.size(); ++i) {
    VirtualButtonInfo& button = info[i];
    button.mUpColor = lx::kc5300::DeviceUpColor(sources);
    button.mDownColor = lx::kc5300::DeviceDownColor(sources);
    const std::optional<std::int32_t> device = DeviceAt(selection->categoryIndex, first + static_cast<int>(i));
    // A button without a device, of the other kind or without a name keeps its colours but gets no
    // label and no in-use flag. It holds its place, so later buttons do not move up.
    if (!device) continue;
    LxLocalDBDeviceType type{};
    std::string name;
    // The type is a set of bits, so a device with both bits appears in either mode.
    if (FAILED(m_localDb->GetDeviceInfo(*device, &type, &name)) || (static_cast<int>(type) & typeBit) == 0) continue;
    if (name.empty()) continue;
    button.mLabel = name;
    button.mFlags = VirtualButtonInfo::kInUse | DeviceSelectFlag() |
                    (*device == selection->device ? VirtualButtonInfo::kSelected : 0);
  }
}

void CNewDevPanel::ButtonPressed(int, int index, int) {
  if (!IsCreated()) return;
  if (index < 0) {
    m_panel->ClearSelection();
    return;
  }
  const std::optional<Selection> selection = CurrentSelection();
  if (!selection) return;
  const std::optional<std::int32_t> device = DeviceAt(selection->categoryIndex, index);
  if (!device) return;
  // The highlight is not set here; it follows when the model reports the change to OnModelChanged.
  if (selection->mode == 1) {
    m_model->SetSourceDeviceID(*device);
    m_model->SetSourceCategoryIndex(selection->categoryIndex);
  } else if (selection->mode == 2) {
    m_model->SetDestinationDeviceID(*device);
    m_model->SetDestinationCategoryIndex(selection->categoryIndex);
  }
  m_model->BroadcastMessage("", cmmtLxStatusMsg);
}
