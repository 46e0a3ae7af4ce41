/*
 * Fills a button grid from a map of display index to a source and a destination category ID.
 * Create loads the map first, because the number of buttons comes from its highest key. A press
 * ends in SelectCategoryButton, which writes to the model; the model's event then leads through
 * OnModelChanged to Refresh, and GetButtonInfo describes the shown buttons again. Three numberings
 * meet here: display indexes (map keys and button positions), category IDs (configuration) and
 * category indexes (model and database), with IndexForCategory turning an ID into an index.
 */
#include "CatPanel.h"

#include <algorithm>

#include "ControlLook.h"

using BitmapButton::kArrowSize;

CCatPanel::CCatPanel(QWidget* parent) : CPanelControl(parent, {0, 0}, Needs::ModelDatabaseAndConfiguration) {
  resize(GetDisplaySize());
}

void CCatPanel::SetDisplayInfo(int rows, int columns, bool) {
  m_rows = rows;
  m_columns = columns;
}

// A cell is a 54 by 51 button plus 3 pixels of spacing, hence 57 and 54. The default 8 rows and 5
// columns give 324 by 430; a single row gives a height of 66, since max(54, 68) keeps room for the
// two page buttons.
QSize CCatPanel::GetDisplaySize() const { return {57 * m_columns + 39, std::max(54 * m_rows, 68) - 2}; }

void CCatPanel::LoadCategoryMap() {
  std::vector<CategoryInfo> entries;
  std::int32_t status = 0;
  m_config->GetCategoryConfiguration(&entries, &status);
  for (const CategoryInfo& entry : entries) {
    // A display index that occurs twice keeps the later entry.
    m_categories[entry.mDisplayIndex] = {entry.mSrcCategoryID, entry.mDstCategoryID};
    m_highestDisplayIndex = std::max(m_highestDisplayIndex, entry.mDisplayIndex);
  }
}

void CCatPanel::Create() {
  LoadCategoryMap();
  const QRect area = rect();
  // QRect::right() is left + width - 1, so the 1 added back puts the arrows flush with the right
  // edge. At a height of 430 they start at (430 - 68) / 2 + 4 = 185 and at 221.
  const int top = area.top() + (area.height() - 68) / 2 + 4, left = area.right() + 1 - kArrowSize;
  CreatePageButtons(kPageUpID, {left, top}, kPageDownID, {left, top + 36});
  SetUpButtonPanel({54, 51}, {3, 3});
  m_panel->setGeometry(0, 0, width() - kArrowSize, height());
  m_panel->show();
  m_panel->SetNumberOfVirtualButtons(m_highestDisplayIndex + 1);
  m_panel->SelectVirtualButton(0);
  UpdatePageButtons();
  ChooseInitialCategories();
}

std::int32_t CCatPanel::IndexForCategory(std::int32_t categoryId) const {
  if (categoryId == kUserCategory) return kUserCategory;
  std::int32_t index = -1;
  // S_FALSE: the database has no such category (and answers index 0, another category's).
  return m_localDb->GetIndexForCategory(categoryId, &index) == S_OK ? index : -1;
}

// The first display index at which both directions have found a category decides; a direction
// without one keeps none.
void CCatPanel::ChooseInitialCategories() {
  Choice source, destination;
  for (const auto& [displayIndex, categories] : m_categories) {
    // A later entry replaces an earlier choice while the other direction is still empty: with a
    // source alone at 0 and both at 1, the source of index 1 is taken.
    if (Shown(categories.source)) source = {IndexForCategory(categories.source), displayIndex};
    if (Shown(categories.destination)) destination = {IndexForCategory(categories.destination), displayIndex};
    if (source.displayIndex >= 0 && destination.displayIndex >= 0) break;
  }
  std::int32_t mode = 0;
  m_model->GetDeviceSelectionMode(&mode);
  // SelectCategoryButton sets the category of the current mode, so the other direction has to be
  // set explicitly here.
  if (mode == 1) {
    m_model->SetDestinationCategoryIndex(destination.categoryIndex);
    SelectCategoryButton(source.displayIndex);
  } else {
    m_model->SetSourceCategoryIndex(source.categoryIndex);
    SelectCategoryButton(destination.displayIndex);
  }
}

void CCatPanel::SelectCategoryButton(int displayIndex) {
  std::int32_t mode = 0;
  if (FAILED(m_model->GetDeviceSelectionMode(&mode))) return;
  const auto entry = m_categories.find(displayIndex);
  if (entry == m_categories.end()) {
    m_model->SetCategoryIndex(-1);
    return;
  }
  m_model->SetCategoryIndex(IndexForCategory(mode == 1 ? entry->second.source : entry->second.destination));
}

void CCatPanel::Refresh() {
  std::int32_t categoryIndex = -1;
  m_model->GetCategoryIndex(&categoryIndex);
  m_panel->ClearSelection();
  m_panel->SelectVirtualButton(categoryIndex);
  m_panel->ConfigureButtons();
  UpdatePageButtons();
}

void CCatPanel::OnModelChanged(LxControlModelEventEnum event) {
  if (!IsCreated()) return;
  if (event == cmcLxSelectionModeChangedEvent || event == cmcLxCategoryChangedEvent) Refresh();
}

void CCatPanel::ButtonPressed(int, int index, int) {
  if (IsCreated()) SelectCategoryButton(index);
}

void CCatPanel::GetButtonInfo(int, int first, int, std::vector<VirtualButtonInfo>& info) {
  if (!IsCreated()) return;
  std::int32_t mode = 0, current = -1;
  m_model->GetDeviceSelectionMode(&mode);
  m_model->GetCategoryIndex(&current);
  for (std::size_t i = 0; i < info.size(); ++i) {
    VirtualButtonInfo& button = info[i];
    button.mUpColor = lx::kc5300::ButtonFaceColor();
    button.mDownColor = lx::kc5300::ButtonHighlightColor();
    const auto entry = m_categories.find(first + static_cast<int>(i));
    const std::int32_t id =
        entry == m_categories.end() ? -1 : (mode == 1 ? entry->second.source : entry->second.destination);
    // Flags still at 0 leave a blank spot for which the panel reports no presses.
    if (!Shown(id)) continue;
    const std::int32_t index = IndexForCategory(id);
    if (index == -1) continue;
    button.mFlags = VirtualButtonInfo::kInUse;
    std::int32_t devices = 0;
    if (index == kUserCategory) {
      button.mLabel = "User";
      m_config->GetUserCategoryDeviceCount(&devices);
    } else {
      m_localDb->GetCategoryNameByIndex(index, &button.mLabel);
      m_localDb->GetDeviceCountForCategoryAtIndex(index, mode, &devices);
    }
    if (devices > 0) button.mFlags |= VirtualButtonInfo::kEnabled;
    // The user category's index is -2 in the model as well, so this comparison covers it.
    if (index == current) button.mFlags |= VirtualButtonInfo::kSelected;
  }
}
