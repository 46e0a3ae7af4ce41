// CCatPanel: the device categories of the client configuration as a grid of buttons, by their
// display index. A press sets the control model's category for the current selection mode
// (source or destination); the highlighted button follows the model. A category with no device
// of the current direction is shown disabled; one that has no category of that direction is not
// shown at all.
#pragma once

#include <map>

#include "PanelControl.h"

class CCatPanel : public CPanelControl {
 public:
  static constexpr int kPageUpID = 104, kPageDownID = 105;
  static constexpr std::int32_t kUserCategory = -2;

  explicit CCatPanel(QWidget* parent = nullptr);

  HRESULT SetConfigObj(IUnknown* object) { return TakeConfigObj(object); }
  void SetDisplayInfo(int rows, int columns, bool resizable);
  QSize GetDisplaySize() const;

  // ILxButtonPanelCallbacks
  void ButtonPressed(int panelId, int index, int state) override;
  void GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) override;

 private:
  struct Categories {
    std::int32_t source = -1;       // category ID; -2 the user category; below 1 otherwise none
    std::int32_t destination = -1;
  };
  struct Choice {
    std::int32_t categoryIndex = -1;
    int displayIndex = -1;
  };

  void Create() override;
  void Refresh() override;
  void OnModelChanged(LxControlModelEventEnum event) override;

  void LoadCategoryMap();
  void ChooseInitialCategories();
  void SelectCategoryButton(int displayIndex);
  // The category index of a category ID: -2 stays -2; -1 when the database has no such category.
  std::int32_t IndexForCategory(std::int32_t categoryId) const;
  static bool Shown(std::int32_t categoryId) { return categoryId > 0 || categoryId == kUserCategory; }

  int m_rows = 8;
  int m_columns = 5;
  std::map<int, Categories> m_categories;  // by display index
  int m_highestDisplayIndex = 0;  // so that a configuration without categories shows one blank button
};
