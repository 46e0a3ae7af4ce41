// The machine-control port setup view of the data routers (the models with machine-control
// ports; hidden for a card configured as an expansion slave): the mode of every port, read
// from the card as a whole, changed for the selected ports from the context menu's "Edit"
// popup, and written back with the take delay. Unwritten edits are lost on a read only when
// the operator agrees; a write without edits is asked for.
#pragma once

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include "OmniConfig/App/RouterView.h"

namespace lx::omniconfig {

class MachineControlPortView : public RouterView {
 public:
  explicit MachineControlPortView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  void Refresh(RefreshReason reason) override;

  QTableWidget& List() { return *m_list; }
  QPushButton& ReadButton() { return *m_read; }
  QPushButton& WriteButton() { return *m_write; }
  QLineEdit& TakeDelayEdit() { return *m_takeDelay; }
  QMenu& EditMenu() { return *m_edit; }
  bool Modified() const { return m_modified; }
  const std::vector<std::uint32_t>& PortTypes() const { return m_types; }

  void ReadPorts();
  // The write's result: 0 written and committed, 1 written, 2 failed, -1 nothing sent.
  int WritePorts();
  void SetSelectedPortsType(std::uint32_t type);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void FillList();

  QTableWidget* m_list;
  QPushButton* m_read;
  QPushButton* m_write;
  QLineEdit* m_takeDelay;
  QMenu* m_edit;
  QMenu* m_tools;
  std::vector<std::uint32_t> m_types;
  bool m_modified = false;
};

}  // namespace lx::omniconfig
