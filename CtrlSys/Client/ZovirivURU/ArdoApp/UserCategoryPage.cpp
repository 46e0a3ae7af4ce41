/*
 * Lets the operator choose a device for each direction and put it on, or take it off, the
 * positions of the user category. The panels are built on the first show; after that, presses
 * arrive in ButtonPressed, change the shared state (direction, mode, category and device per
 * direction, position map), and the panels fetch what they show through GetButtonInfo. The
 * configuration and local database have to be set before the first show, because the category map
 * and the initial categories are read only then.
 */
#include "UserCategoryPage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>

#include "PageLook.h"

namespace {

using BitmapButton::Arrow;
using ArrowButton = CPanelScrollButtons::ArrowButton;

// Mask of both DirectionBit values, 1 | 2. Device counts and indexes on the devices panel use it
// in both directions, so a device keeps its button when the direction changes and those of the
// other direction are left blank.
constexpr std::int32_t kSourcesAndDestinations = 3;
const QColor kSourceUp(0xCC, 0xFF, 0xCC), kSourceDown(0x66, 0xFF, 0x66);
const QColor kDestinationUp(0xDC, 0xD0, 0x00), kDestinationDown(0xFF, 0xF0, 0x7F);

// Takes six consecutive IDs from firstId: 128 covers 128 to 133 and 134 covers 134 to 139, which
// is why the category arrows start at 140.
std::vector<ArrowButton> SixArrows(int firstId) {
  return {{firstId, Arrow::Top, {}},          {firstId + 1, Arrow::Bottom, {}}, {firstId + 2, Arrow::PageUp, {}},
          {firstId + 3, Arrow::PageDown, {}}, {firstId + 4, Arrow::LineUp, {}}, {firstId + 5, Arrow::LineDown, {}}};
}

// A panel with its row of arrows below it, in a frame.
QWidget* WithArrowRow(CLxButtonPanel* panel, QWidget* arrows) {
  auto* box = new QWidget(panel->parentWidget());
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel);
  layout->addWidget(arrows, 0, Qt::AlignHCenter);
  return box;
}

}  // namespace

CUserCategory_Page::CUserCategory_Page(QWidget* parent) : QWidget(parent) {}

CUserCategory_Page::~CUserCategory_Page() {
  // The panels are null until the page is first shown, so a page that was never opened has no
  // listener to remove.
  for (CLxButtonPanel* panel : {m_devices, m_categories, m_user}) {
    if (panel != nullptr) panel->RemoveListener(this);
  }
}

void CUserCategory_Page::SetAppConfig(ILxAppConfig5Info* config) {
  m_config = config;
  if (!m_config) return;
  // Compared with S_OK rather than tested with SUCCEEDED, so S_FALSE counts as "no" and selects
  // positions by selection index.
  m_relativePositions = m_config->UseRelativeDeviceButtonPosition() == S_OK;
  std::vector<UserCategoryInfo> entries;
  // Cleared before the read result is known, so a failed read leaves the user category empty
  // instead of keeping entries from an earlier configuration.
  m_userCategory.clear();
  if (SUCCEEDED(m_config->GetUserCategoryConfiguration(&entries))) {
    for (const UserCategoryInfo& entry : entries) m_userCategory[entry.mButtonIndex] = entry.mDeviceID;
  }
}

// ---- window content ----

void CUserCategory_Page::showEvent(QShowEvent* event) {
  if (!m_initialised) Initialise();
  QWidget::showEvent(event);
}

void CUserCategory_Page::Initialise() {
  m_devices = new CLxButtonPanel(this);
  m_categories = new CLxButtonPanel(this);
  m_user = new CLxButtonPanel(this);
  const struct {
    CLxButtonPanel* panel;
    int id;
    QSize button, spacing;
  } panels[] = {{m_devices, kDevicesPanelId, {65, 32}, {4, 3}},
                {m_categories, kCategoriesPanelId, {54, 51}, {3, 3}},
                {m_user, kUserCategoryPanelId, {65, 32}, {4, 3}}};
  for (const auto& p : panels) {
    p.panel->SetPanelID(p.id);
    p.panel->SetButtonSize(p.button.width(), p.button.height());
    p.panel->SetButtonSpacing(p.spacing.width(), p.spacing.height());
    p.panel->AddListener(this);
  }
  // These defaults stand when there is no configuration. A panel's size is its count times button
  // plus spacing: 5 columns of 65 + 4 and 8 rows of 32 + 3 give 345 by 280, and the categories' 8
  // by 2 gives 456 by 108.
  std::int32_t rows = 8, columns = 5, resizable = 0;
  if (m_config) m_config->GetDevPanelDisplayInfo(&rows, &columns, &resizable);
  const QSize devicesSize(columns * 69, rows * 35);
  rows = 2, columns = 8;
  if (m_config) m_config->GetCatPanelDisplayInfo(&rows, &columns, &resizable);
  const QSize categoriesSize(columns * 57, rows * 54);
  // The order matters: the map feeds both the initial categories and the button count, and LayOut
  // creates the toggle buttons and arrows that SetDirection, SetAddMode and UpdateAllScrollButtons
  // use without a null check.
  LoadCategoryMap();
  LayOut(devicesSize, categoriesSize);
  ChooseInitialCategories();
  // Display indexes start at 0, so a highest index of 11 needs 12 buttons; an empty map leaves it
  // at -1 and gives 0 buttons.
  m_categories->SetNumberOfVirtualButtons(m_highestDisplayIndex + 1);
  Refresh();
  m_user->SetNumberOfVirtualButtons(kUserCategoryPositions);
  SetDirection(m_direction);
  SetAddMode(m_addMode);
  UpdateAllScrollButtons();
  m_initialised = true;
}

void CUserCategory_Page::LayOut(QSize devicesSize, QSize categoriesSize) {
  m_devices->setFixedSize(devicesSize);
  m_user->setFixedSize(devicesSize);
  m_categories->setFixedSize(categoriesSize);

  auto* deviceArrows = new QWidget(this);
  deviceArrows->setFixedSize(212, BitmapButton::kArrowSize);
  m_deviceArrows = std::make_unique<CPanelScrollButtons>(deviceArrows, *m_devices, SixArrows(128));
  m_deviceArrows->PlaceRow({0, 0});
  auto* userArrows = new QWidget(this);
  userArrows->setFixedSize(212, BitmapButton::kArrowSize);
  m_userArrows = std::make_unique<CPanelScrollButtons>(userArrows, *m_user, SixArrows(134));
  m_userArrows->PlaceRow({0, 0});
  auto* categoryArrows = new QWidget(this);
  categoryArrows->setFixedSize(BitmapButton::kArrowSize, 68);
  m_categoryArrows = std::make_unique<CPanelScrollButtons>(
      categoryArrows, *m_categories, std::vector<ArrowButton>{{140, Arrow::PageUp, {}}, {141, Arrow::PageDown, {}}});
  m_categoryArrows->PlaceColumn({0, 0});

  m_sourceButton = lx::ardo::MakeToggleButton("Source", this);
  m_destinationButton = lx::ardo::MakeToggleButton("Destination", this);
  m_addButton = lx::ardo::MakeToggleButton("Add", this);
  m_deleteButton = lx::ardo::MakeToggleButton("Delete", this);
  connect(m_sourceButton, &QPushButton::clicked, this, [this] { SetDirection(kSources); });
  connect(m_destinationButton, &QPushButton::clicked, this, [this] { SetDirection(kDestinations); });
  connect(m_addButton, &QPushButton::clicked, this, [this] { SetAddMode(true); });
  connect(m_deleteButton, &QPushButton::clicked, this, [this] { SetAddMode(false); });

  auto* categories = new QWidget(this);
  auto* categoryLayout = new QHBoxLayout(categories);
  categoryLayout->setContentsMargins(0, 0, 0, 0);
  categoryLayout->addWidget(m_categories);
  categoryLayout->addWidget(categoryArrows, 0, Qt::AlignVCenter);

  auto* selection = new QGroupBox("Device Selection", this);
  auto* selectionLayout = new QVBoxLayout(selection);
  selectionLayout->addWidget(lx::ardo::Framed("Devices", WithArrowRow(m_devices, deviceArrows), selection));
  selectionLayout->addWidget(lx::ardo::Framed("Categories", categories, selection));
  auto* direction = new QHBoxLayout;
  direction->addWidget(m_sourceButton);
  direction->addWidget(m_destinationButton);
  selectionLayout->addLayout(direction);

  auto* user = new QWidget(this);
  auto* userLayout = new QVBoxLayout(user);
  userLayout->setContentsMargins(0, 0, 0, 0);
  userLayout->addWidget(lx::ardo::Framed("User Category Devices", WithArrowRow(m_user, userArrows), user));
  auto* mode = new QHBoxLayout;
  mode->addWidget(m_addButton);
  mode->addWidget(m_deleteButton);
  userLayout->addLayout(mode);
  userLayout->addStretch();

  auto* page = new QHBoxLayout(this);
  page->addWidget(selection, 0, Qt::AlignTop);
  page->addWidget(user, 0, Qt::AlignTop);
  page->addStretch();
}

void CUserCategory_Page::LoadCategoryMap() {
  m_categoryMap.clear();
  m_highestDisplayIndex = -1;
  std::vector<CategoryInfo> entries;
  std::int32_t status = -1;
  if (!m_config || FAILED(m_config->GetCategoryConfiguration(&entries, &status))) return;
  for (const CategoryInfo& entry : entries) {
    m_categoryMap[entry.mDisplayIndex] = {entry.mSrcCategoryID, entry.mDstCategoryID};
    // The highest index is tracked apart from the number of entries because display indexes may
    // have gaps, which show as unused buttons.
    m_highestDisplayIndex = std::max(m_highestDisplayIndex, static_cast<int>(entry.mDisplayIndex));
  }
}

// Walks the map in display order and gives each direction the first category with a positive ID
// that the database can resolve; a failed lookup leaves that direction open for the next entry.
// With button 0 holding (0, 7) and button 1 holding (4, 9), sources start at category ID 4 and
// destinations at ID 7, provided both resolve.
void CUserCategory_Page::ChooseInitialCategories() {
  if (!m_localDb) return;
  std::array<bool, 2> chosen{false, false};
  for (const auto& [display, ids] : m_categoryMap) {
    const std::int32_t byDirection[2] = {ids.first, ids.second};
    for (int direction : {kSources, kDestinations}) {
      if (chosen[direction] || byDirection[direction] <= 0) continue;
      chosen[direction] = SUCCEEDED(m_localDb->GetIndexForCategory(byDirection[direction], &m_categoryIndex[direction]));
    }
  }
}

// ---- direction, mode and refresh ----

void CUserCategory_Page::SetDirection(Direction direction) {
  m_direction = direction;
  // Both buttons are set on every call, so one of the pair stays checked even after a click on the
  // direction already in force.
  m_sourceButton->setChecked(direction == kSources);
  m_destinationButton->setChecked(direction == kDestinations);
  m_user->ConfigureButtons();
  Refresh();
}

void CUserCategory_Page::SetAddMode(bool add) {
  m_addMode = add;
  m_addButton->setChecked(add);
  m_deleteButton->setChecked(!add);
}

void CUserCategory_Page::RefreshPanels() {
  // Before the first show there are no panels to redraw, and Initialise will read the current
  // names anyway.
  if (m_initialised) Refresh();
}

void CUserCategory_Page::Refresh() {
  m_categories->ConfigureButtons();
  m_user->ConfigureButtons();
  if (!m_config || !m_localDb) return;
  const std::int32_t category = m_categoryIndex[m_direction], selected = m_selectedDevice[m_direction];
  std::int32_t count = 0, selectedButton = -1;
  m_localDb->GetDeviceCountForCategoryAtIndex(category, kSourcesAndDestinations, &count);
  // With relative positions the devices fill the buttons without gaps, so the device count is also
  // the button count.
  if (m_relativePositions) {
    m_localDb->GetIndexForDevice(category, kSourcesAndDestinations, selected, &selectedButton);
  } else {
    std::int32_t last = -1, lastIndex = -1;
    // With selection indexes there may be gaps, so the panel has to reach the last device's own
    // index: 3 devices whose last one sits at index 11 need 12 buttons. If a lookup fails, the
    // plain device count is kept.
    if (count > 0 && SUCCEEDED(m_localDb->GetDeviceByIndex(category, count - 1, kSourcesAndDestinations, &last)) &&
        SUCCEEDED(m_localDb->GetSelectionIndexForDevice(category, last, &lastIndex))) {
      count = lastIndex + 1;
    }
    m_localDb->GetSelectionIndexForDevice(category, selected, &selectedButton);
  }
  // The button count is set before scrolling and selecting, so that the selected button already
  // lies within the panel's range.
  m_devices->SetNumberOfVirtualButtons(count);
  m_devices->ScrollToButton(selectedButton);
  m_devices->ClearSelection();
  m_devices->SelectVirtualButton(selectedButton);
  // Only the devices panel had its count and scroll position changed here, so only its arrows need
  // updating.
  if (m_deviceArrows) m_deviceArrows->Update();
}

void CUserCategory_Page::UpdateAllScrollButtons() {
  for (auto* arrows : {m_deviceArrows.get(), m_userArrows.get(), m_categoryArrows.get()}) arrows->Update();
}

// Uses the same numbering as Refresh, so a button index means the same device when drawn and when
// pressed. Callers must have checked m_localDb first; a failed lookup becomes nullopt.
std::optional<std::int32_t> CUserCategory_Page::DeviceAt(int index) const {
  const std::int32_t category = m_categoryIndex[m_direction];
  std::int32_t device = -1;
  const HRESULT hr = m_relativePositions
                         ? m_localDb->GetDeviceByIndex(category, index, kSourcesAndDestinations, &device)
                         : m_localDb->GetDeviceBySelectionIndex(category, index, &device);
  if (FAILED(hr)) return std::nullopt;
  return device;
}

// ---- presses ----

void CUserCategory_Page::ButtonPressed(int panelId, int index, int) {
  if (!m_config || !m_localDb) return;
  switch (panelId) {
    case kDevicesPanelId:
      if (index < 0) {
        m_devices->ClearSelection();
        return;
      }
      // A button without a device leaves the earlier choice for this direction unchanged.
      if (const auto device = DeviceAt(index)) m_selectedDevice[m_direction] = *device;
      m_devices->ConfigureButtons();
      return;
    case kCategoriesPanelId: {
      const auto entry = m_categoryMap.find(index);
      if (entry == m_categoryMap.end()) return;
      const std::int32_t id = m_direction == kSources ? entry->second.first : entry->second.second;
      std::int32_t categoryIndex = -1;
      // Looked up into a local first, so a category that cannot be resolved leaves the current one
      // in force.
      if (SUCCEEDED(m_localDb->GetIndexForCategory(id, &categoryIndex))) m_categoryIndex[m_direction] = categoryIndex;
      Refresh();
      return;
    }
    case kUserCategoryPanelId: {
      const bool occupied = m_userCategory.count(index) != 0;
      const std::int32_t selected = m_selectedDevice[m_direction];
      // Add fills only an empty position and needs a chosen device (-1 means none yet); Delete
      // acts only on an occupied one. Other presses return before the write, so the configuration
      // and the callback see real changes only.
      if (m_addMode && !occupied && selected >= 0) {
        m_userCategory[index] = selected;
      } else if (!m_addMode && occupied) {
        m_userCategory.erase(index);
      } else {
        return;
      }
      WriteUserCategory();
      m_user->ConfigureButtons();
      return;
    }
    default: return;
  }
}

void CUserCategory_Page::WriteUserCategory() {
  std::vector<UserCategoryInfo> entries;
  // The whole map is written each time, in button order: {3: 17, 40: 5} becomes the entries (3,
  // 17) and (40, 5). The callback runs last, so a listener that reads the configuration finds the
  // new entries.
  for (const auto& [button, device] : m_userCategory) entries.push_back({button, device});
  m_config->SetUserCategoryConfiguration(entries);
  if (m_changed) m_changed();
}

// ---- what the buttons show ----

void CUserCategory_Page::GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) {
  if (!m_config || !m_localDb || first > last) return;
  switch (panelId) {
    case kDevicesPanelId: return DevicesButtonInfo(first, last, info);
    case kCategoriesPanelId: return CategoriesButtonInfo(first, last, info);
    case kUserCategoryPanelId: return UserCategoryButtonInfo(first, last, info);
    default: return;
  }
}

void CUserCategory_Page::SetDeviceColours(VirtualButtonInfo& record) const {
  record.mUpColor = m_direction == kSources ? kSourceUp : kDestinationUp;
  record.mDownColor = m_direction == kSources ? kSourceDown : kDestinationDown;
}

void CUserCategory_Page::DevicesButtonInfo(int first, int last, std::vector<VirtualButtonInfo>& info) {
  for (int index = first; index <= last; ++index) {
    // Records are counted from the first requested button: for 10 to 14 they are 0 to 4. The
    // caller must supply that many, since at() throws beyond the end.
    VirtualButtonInfo& record = info.at(index - first);
    LxLocalDBDeviceType type = nullDevice;
    std::string name;
    const auto device = DeviceAt(index);
    // An empty name stands for "nothing to show": no device, a failed lookup or a type without the
    // current direction's bit. A type value of 2 while sources are shown gives 2 & 1 = 0, so its
    // button stays blank with no flags.
    if (!device || FAILED(m_localDb->GetDeviceInfo(*device, &type, &name)) || (type & DirectionBit()) == 0) name.clear();
    record.mLabel = name;
    record.mFlags = name.empty() ? 0
                    : VirtualButtonInfo::kInUse | VirtualButtonInfo::kEnabled |
                          (device == m_selectedDevice[m_direction] ? VirtualButtonInfo::kSelected : 0);
    SetDeviceColours(record);
  }
}

void CUserCategory_Page::CategoriesButtonInfo(int first, int last, std::vector<VirtualButtonInfo>& info) {
  for (int index = first; index <= last; ++index) {
    VirtualButtonInfo& record = info.at(index - first);
    // The unused state is written first, so each continue below leaves a blank, disabled button.
    record.mFlags = 0;
    record.mLabel.clear();
    record.mUpColor = palette().color(QPalette::Button);
    record.mDownColor = palette().color(QPalette::Light);
    const auto entry = m_categoryMap.find(index);
    if (entry == m_categoryMap.end()) continue;
    const std::int32_t id = m_direction == kSources ? entry->second.first : entry->second.second;
    std::int32_t categoryIndex = -1;
    if (id < 1 || FAILED(m_localDb->GetIndexForCategory(id, &categoryIndex))) continue;
    m_localDb->GetCategoryNameByIndex(categoryIndex, &record.mLabel);
    record.mFlags = VirtualButtonInfo::kInUse;
    std::int32_t devices = 0;
    // Counts only devices of the current direction, unlike Refresh, so a category with none of
    // them still shows its name but is not enabled.
    m_localDb->GetDeviceCountForCategoryAtIndex(categoryIndex, DirectionBit(), &devices);
    if (devices > 0) record.mFlags |= VirtualButtonInfo::kEnabled;
    if (categoryIndex == m_categoryIndex[m_direction]) record.mFlags |= VirtualButtonInfo::kSelected;
  }
}

void CUserCategory_Page::UserCategoryButtonInfo(int first, int last, std::vector<VirtualButtonInfo>& info) {
  for (int index = first; index <= last; ++index) {
    VirtualButtonInfo& record = info.at(index - first);
    // Empty positions are enabled too, because Add works by pressing one.
    record.mFlags = VirtualButtonInfo::kInUse | VirtualButtonInfo::kEnabled;
    record.mLabel.clear();
    SetDeviceColours(record);
    const auto entry = m_userCategory.find(index);
    if (entry == m_userCategory.end()) continue;
    LxLocalDBDeviceType type = nullDevice;
    std::string name;
    m_localDb->GetDeviceInfo(entry->second, &type, &name);
    // A device of the other direction keeps its position visibly taken without giving its name:
    // type value 1 while destinations are shown gives 1 & 2 = 0, hence "In Use".
    record.mLabel = (type & DirectionBit()) != 0 ? name : "In Use";
  }
}
