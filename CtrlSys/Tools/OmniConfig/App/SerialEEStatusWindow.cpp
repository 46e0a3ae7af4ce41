/*
 * Shows the progress of a serial EEPROM update and its final report in one dialog class with two
 * modes. RunSerialEEUpdate gives the update a callback that feeds each report to Follow, whose
 * answer carries a press of "Cancel" back. The live window is then replaced by a modal one.
 */
#include "OmniConfig/App/SerialEEStatusWindow.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace lx::omniconfig {

SerialEEStatusWindow::SerialEEStatusWindow(bool live, const std::string& report, QWidget* parent)
    : QDialog(parent),
      m_report(new QPlainTextEdit(QString::fromStdString(report))),
      m_cancel(new QPushButton("Cancel")) {
  setWindowTitle("Serial EE Write Status");
  m_report->setReadOnly(true);
  m_report->setTabStopDistance(4);  // the report indents with runs of tabs
  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
  buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
  ok->setVisible(!live);
  m_cancel->setVisible(live);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_report);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // "Cancel" only sets a flag and leaves the window open; the update learns of it from the next
  // Follow.
  connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
  resize(520, 320);
}

bool SerialEEStatusWindow::Follow(const std::string& report) {
  m_report->setPlainText(QString::fromStdString(report));
  // The update holds this thread, so the text is painted at once and pending events, a click on
  // "Cancel" among them, are handled here.
  m_report->repaint();
  QCoreApplication::processEvents();
  return !m_cancelled;
}

SerialEEUpdateResult RunSerialEEUpdate(RouterConfigDoc& doc, QWidget* parent) {
  if (!doc.ShowSerialEEWindow()) {
    return doc.UpdateSerialEE(doc.SerialEEUpdateMode(), kSerialEELimitMs, kSerialEEPeriodMs);
  }
  // A window of its own: the update runs as a command, which disables the main window and
  // with it every window it parents, Cancel included.
  SerialEEStatusWindow live(true, {}, nullptr);
  live.setWindowModality(Qt::ApplicationModal);
  bool started = false;
  const SerialEEUpdateResult result = doc.UpdateSerialEE(
      doc.SerialEEUpdateMode(), kSerialEELimitMs, kSerialEEPeriodMs,
      [&live, &started](const std::string& report) {
        if (!started) live.show();
        started = true;
        return live.Follow(report);
      });
  live.hide();
  // An update that never called back showed no window, so no report follows it either.
  if (started) SerialEEStatusWindow(false, doc.LastSerialEEStatus(), parent).exec();
  return result;
}

}  // namespace lx::omniconfig
