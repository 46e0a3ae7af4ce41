// The audio adjustment view of the router model 100 over Ethernet (hidden otherwise): on the
// "Inputs" tab the gain and polarity of one mono input or a range, on the "Outputs" tab the
// mono mix of outputs. "Read" replaces the tab's table with the range read; "Write" gives every
// entry of the range the same setting and reads the range back. Each tab keeps its selection
// and its table while the other is shown. A double click on an input row takes its setting
// into the gain and polarity fields.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>

#include <array>
#include <map>

#include "OmniConfig/App/RouterView.h"
#include "OmniConfig/Core/AudioSettings.h"

namespace lx::omniconfig {

class AudioAdjustmentView : public RouterView {
 public:
  explicit AudioAdjustmentView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  void Refresh(RefreshReason reason) override;

  QTabBar& Tabs() { return *m_tabs; }
  QRadioButton& SingleButton() { return *m_single; }
  QRadioButton& RangeButton() { return *m_range; }
  QLineEdit& SingleEdit() { return *m_singleEdit; }
  QLineEdit& StartEdit() { return *m_startEdit; }
  QLineEdit& EndEdit() { return *m_endEdit; }
  QLineEdit& GainEdit() { return *m_gainEdit; }
  // The gain's up-down control: its position is the raw gain.
  QScrollBar& GainSpin() { return *m_gainSpin; }
  QCheckBox& SettingBox() { return *m_setting; }  // "Invert Polarity" or "Mono Mix Enabled"
  QCheckBox& PhysicalBox() { return *m_physical; }
  QGroupBox& SelectionGroup() { return *m_group; }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& WriteButton() { return *m_write; }
  QTableWidget& List() { return *m_list; }

  bool Read();
  bool Write();
  // The setting of the selected input row into the fields.
  void SelectInput();

 private:
  struct Selection {
    QString single = "1", start = "1", end = "1";
  };
  bool InputsTab() const { return m_tabs->currentIndex() == 0; }
  void TabChanged(int tab);
  void ResetTab();
  void BuildColumns();
  void FillList();
  void GainTyped();
  bool Checked(std::uint32_t& first, std::uint32_t& count);
  Selection Current() const;
  void Restore(const Selection& selection);

  QTabBar* m_tabs;
  QGroupBox* m_group;
  QRadioButton* m_single;
  QRadioButton* m_range;
  QLineEdit* m_singleEdit;
  QLineEdit* m_startEdit;
  QLineEdit* m_endEdit;
  QLabel* m_gainLabel;
  QLineEdit* m_gainEdit;
  QScrollBar* m_gainSpin;
  QLabel* m_dbLabel;
  QCheckBox* m_setting;
  QCheckBox* m_physical;
  QPushButton* m_read;
  QPushButton* m_write;
  QTableWidget* m_list;
  std::map<std::uint32_t, InputAudioSetting> m_inputs;
  std::map<std::uint32_t, bool> m_outputs;
  std::array<Selection, 2> m_saved;  // by tab
  bool m_spinEcho = false;
};

}  // namespace lx::omniconfig
