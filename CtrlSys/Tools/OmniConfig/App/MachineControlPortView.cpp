#include "OmniConfig/App/MachineControlPortView.h"

#include <QContextMenuEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>

#include "OmniConfig/Core/MachineControlPorts.h"
#include "OmniConfig/Core/RouterModels.h"

namespace lx::omniconfig {

MachineControlPortView::MachineControlPortView(RouterConfigDoc& doc, QWidget* parent)
    : RouterView(doc, parent),
      m_list(new QTableWidget(0, 2)),
      m_read(new QPushButton("Read ")),
      m_write(new QPushButton("Write")),
      m_takeDelay(new QLineEdit),
      m_edit(new QMenu("Edit", this)),
      m_tools(new QMenu("Tools", this)) {
  m_list->setHorizontalHeaderLabels({"Port", "Type"});
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->verticalHeader()->hide();
  m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  auto* delay = new QFormLayout;
  delay->addRow("Take Delay (frames)", m_takeDelay);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_read);
  buttons->addWidget(m_write);
  buttons->addLayout(delay);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Select Ports, click right mouse button to change selections:"));
  layout->addWidget(m_list, 1);
  layout->addLayout(buttons);
  m_edit->addAction("Select All", m_list, &QTableWidget::selectAll);
  m_edit->addAction("Read All", this, [this] { ReadPorts(); });
  m_edit->addAction("Write Ports", this, [this] { WritePorts(); });
  m_edit->addSeparator();
  for (const PortType& type : lx::omniconfig::PortTypes()) {
    m_edit->addAction(type.command, this, [this, value = type.value] { SetSelectedPortsType(value); });
  }
  m_tools->addAction("Options...")->setEnabled(false);
  connect(m_read, &QPushButton::clicked, this, [this] { ReadPorts(); });
  connect(m_write, &QPushButton::clicked, this, [this] { WritePorts(); });
  connect(m_takeDelay, &QLineEdit::textEdited, this, [this] { m_modified = true; });
}

void MachineControlPortView::contextMenuEvent(QContextMenuEvent* event) {
  const bool onList = m_list->geometry().contains(event->pos());
  (onList ? m_edit : m_tools)->exec(event->globalPos());
}

void MachineControlPortView::Refresh(RefreshReason reason) {
  (void)reason;
  const std::uint32_t product = m_doc.ProductId();
  const bool shown = product != kNoProductId && FindRouterModel(product).machineControlPorts > 0 &&
                     (m_doc.IsMain() || m_doc.IsStandalone());
  ShowFrame(shown);
  // Whatever the list showed belongs to the card before.
  m_list->setRowCount(0);
  m_types.clear();
  m_modified = false;
}

void MachineControlPortView::ReadPorts() {
  const std::uint32_t product = m_doc.ProductId();
  if (product == kNoProductId) return;
  if (m_modified && !m_doc.Messages().Ask(kApplicationTitle, kUnwrittenPortEdits, MessageIcon::kExclamation)) {
    return;
  }
  m_types.clear();
  m_list->setRowCount(0);
  std::uint32_t delay = 0;
  if (m_doc.ReadMachineControlPorts(FindRouterModel(product).machineControlPorts, delay, m_types)) {
    m_takeDelay->setText(QString::number(delay));
    if (m_types.empty()) {
      m_doc.Messages().Show(kApplicationTitle, NoPortsText(product), MessageIcon::kNone);
    } else {
      FillList();
    }
  } else {
    m_types.clear();
  }
  m_modified = false;
}

int MachineControlPortView::WritePorts() {
  constexpr int kNothingSent = -1;
  if (m_doc.ProductId() == kNoProductId) return kNothingSent;
  // The write, its commit and the reset it ends in go to one card.
  RouterConfigDoc::CardHold hold(m_doc);
  IMessageSink& messages = m_doc.Messages();
  if (m_list->rowCount() == 0) {
    messages.Show(kApplicationTitle,
                  "Cannot write, values not initialized.  Select 'Read' to load values from router.",
                  MessageIcon::kExclamation);
    return kNothingSent;
  }
  if (!m_modified && !messages.Ask(kApplicationTitle, kNoPortChanges, MessageIcon::kExclamation)) {
    return kNothingSent;
  }
  const TakeDelayCheck delay = CheckTakeDelay(m_takeDelay->text().toStdString());
  if (!delay.fault.empty()) {
    messages.Show("I/O Error", delay.fault, MessageIcon::kExclamation);
    return kNothingSent;
  }
  const int result = m_doc.WriteMachineControlPorts(delay.frames, m_types);
  if (result == kSerialEENotApplicable) {
    m_modified = false;
    messages.Show(kApplicationTitle, "Write was successful.", MessageIcon::kExclamation);
  }
  if (result == kSerialEEFailed) return result;
  m_doc.SoftReset("The controller must be reset for the modified configuration to take effect.\n"
                  "Do you want to reset now?",
                  0);
  m_list->setFocus();
  if (m_list->rowCount() > 0) m_list->setCurrentCell(0, 0);
  return result;
}

void MachineControlPortView::SetSelectedPortsType(std::uint32_t type) {
  const QModelIndexList rows = m_list->selectionModel()->selectedRows();
  if (rows.isEmpty()) {
    m_doc.Messages().Show(kApplicationTitle, "Ports need to be selected before edits can be applied",
                          MessageIcon::kNone);
    return;
  }
  for (const QModelIndex& row : rows) {
    const auto port = m_list->item(row.row(), 0)->data(Qt::UserRole).toUInt();
    if (port >= m_types.size() || m_types[port] == type) continue;
    m_types[port] = type;
    m_list->item(row.row(), 1)->setText(QString::fromStdString(PortTypeText(type)));
    m_modified = true;
  }
}

void MachineControlPortView::FillList() {
  m_list->setRowCount(0);
  for (std::size_t i = 0; i < m_types.size(); ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%8zu", i + 1);
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    auto* port = new QTableWidgetItem(number);
    port->setData(Qt::UserRole, static_cast<unsigned>(i));
    m_list->setItem(row, 0, port);
    m_list->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(PortTypeText(m_types[i]))));
  }
}

}  // namespace lx::omniconfig
