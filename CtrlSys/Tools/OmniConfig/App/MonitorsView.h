// The monitors view: the source of every monitor output of the router, one line each, read
// after every card read of a router with monitors (hidden for others) and by "Read"; "Set..."
// gives the selected monitor a new source in the range dialog and, with "Auto Read after
// Take", reads the monitors again a second later.
#pragma once

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include "OmniConfig/App/RouterView.h"
#include "OmniConfig/Core/Monitors.h"

namespace lx::omniconfig {

class MonitorsView : public RouterView {
 public:
  explicit MonitorsView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  void Refresh(RefreshReason reason) override;

  QListWidget& List() { return *m_list; }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& SetButton() { return *m_set; }
  QCheckBox& AutoReadBox() { return *m_autoRead; }

  void ReadMonitors();
  void SetMonitor();

 private:
  QListWidget* m_list;
  QPushButton* m_read;
  QPushButton* m_set;
  QCheckBox* m_autoRead;
  MonitorLines m_lines;
};

}  // namespace lx::omniconfig
