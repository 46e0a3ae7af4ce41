// "Serial EE Write Status": the report of a serial EEPROM update. Live, it is a window of its
// own (usable while the main window is disabled) whose text follows the update as it runs,
// with "Cancel" to stop following; afterwards, or to recall the last report, it shows the
// report modally.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <string>

#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

class SerialEEStatusWindow : public QDialog {
 public:
  // `live`: the window follows an update; otherwise it shows `report`.
  SerialEEStatusWindow(bool live, const std::string& report, QWidget* parent = nullptr);

  QString Report() const { return m_report->toPlainText(); }
  QPushButton& CancelButton() { return *m_cancel; }
  // The live window's part of the update: shows the report so far, lets the window's events
  // through, and answers false once "Cancel" was pressed.
  bool Follow(const std::string& report);
  bool Cancelled() const { return m_cancelled; }

 private:
  QPlainTextEdit* m_report;
  QPushButton* m_cancel;
  bool m_cancelled = false;
};

// The serial EEPROM update with the document's update mode, followed in the live window when
// the document says so (the report is then shown modally at the end).
SerialEEUpdateResult RunSerialEEUpdate(RouterConfigDoc& doc, QWidget* parent);

}  // namespace lx::omniconfig
