// CUserCategory_Page: the "User Category" page. The user category is the operator's own category
// of devices: button positions with a device each, kept in the client configuration. The
// operator picks sources or destinations from the system's categories and devices and adds them
// to, or deletes them from, the positions; every change is written to the configuration object
// at once and announced (userCategoryChanged), so that the X-Y page redraws its category. The
// page drives three button panels itself and answers what their buttons show.
#pragma once

#include <QGroupBox>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>

#include "Interfaces/KC5300CO.h"
#include "LxButtonPanel.h"
#include "PanelScrollButtons.h"

class CUserCategory_Page : public QWidget, public ILxButtonPanelCallbacks {
 public:
  static constexpr int kDevicesPanelId = 1058, kUserCategoryPanelId = 1059, kCategoriesPanelId = 1060;
  static constexpr int kUserCategoryPositions = 512;

  explicit CUserCategory_Page(QWidget* parent = nullptr);
  ~CUserCategory_Page() override;

  void SetAppConfig(ILxAppConfig5Info* config);
  void SetLocalDB(ILxLocalDB6Itf* localDb) { m_localDb = localDb; }
  // Called after the user category was written.
  void SetUserCategoryChanged(std::function<void()> changed) { m_changed = std::move(changed); }
  // Redraws the panels and lists (after a mnemonic change).
  void RefreshPanels();

  // ILxButtonPanelCallbacks
  void ButtonPressed(int panelId, int index, int state) override;
  void GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) override;

  CLxButtonPanel& DevicesPanel() const { return *m_devices; }
  CLxButtonPanel& CategoriesPanel() const { return *m_categories; }
  CLxButtonPanel& UserCategoryPanel() const { return *m_user; }
  QPushButton* SourceButton() const { return m_sourceButton; }
  QPushButton* DestinationButton() const { return m_destinationButton; }
  QPushButton* AddButton() const { return m_addButton; }
  QPushButton* DeleteButton() const { return m_deleteButton; }
  const std::map<std::int32_t, std::int32_t>& UserCategory() const { return m_userCategory; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  enum Direction { kSources = 0, kDestinations = 1 };

  void Initialise();
  void LayOut(QSize devicesSize, QSize categoriesSize);
  void LoadCategoryMap();
  void ChooseInitialCategories();
  void SetDirection(Direction direction);
  void SetAddMode(bool add);
  void Refresh();
  void UpdateAllScrollButtons();
  // The device at a devices-panel button of the current category, by the configured positions.
  std::optional<std::int32_t> DeviceAt(int index) const;
  std::int32_t DirectionBit() const { return m_direction == kSources ? 1 : 2; }
  void WriteUserCategory();

  void DevicesButtonInfo(int first, int last, std::vector<VirtualButtonInfo>& info);
  void CategoriesButtonInfo(int first, int last, std::vector<VirtualButtonInfo>& info);
  void UserCategoryButtonInfo(int first, int last, std::vector<VirtualButtonInfo>& info);
  void SetDeviceColours(VirtualButtonInfo& record) const;

  ComPtr<ILxAppConfig5Info> m_config;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  std::function<void()> m_changed;
  bool m_initialised = false;

  Direction m_direction = kSources;
  bool m_addMode = true;
  bool m_relativePositions = true;
  std::array<std::int32_t, 2> m_categoryIndex{0, 0};
  std::array<std::int32_t, 2> m_selectedDevice{-1, -1};
  std::map<int, std::pair<std::int32_t, std::int32_t>> m_categoryMap;  // display index: source, destination ID
  int m_highestDisplayIndex = -1;
  std::map<std::int32_t, std::int32_t> m_userCategory;  // button index: device ID

  CLxButtonPanel* m_devices = nullptr;
  CLxButtonPanel* m_categories = nullptr;
  CLxButtonPanel* m_user = nullptr;
  std::unique_ptr<CPanelScrollButtons> m_deviceArrows, m_userArrows, m_categoryArrows;
  QPushButton* m_sourceButton = nullptr;
  QPushButton* m_destinationButton = nullptr;
  QPushButton* m_addButton = nullptr;
  QPushButton* m_deleteButton = nullptr;
};
