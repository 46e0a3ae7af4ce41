// The connection settings of the "Setup..." command: the serial line ("Serial Communications
// Settings": port, baud rate, traffic log) and the card's address ("Ethernet Communications
// Settings": IP address, traffic log). OK applies them; a port that does not open, or a log
// file that cannot be made, keeps the dialog open with its message.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <functional>

#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

// Asks for the file a traffic log goes to; empty when the operator cancelled.
using LogFileChooser = std::function<QString(QWidget* parent)>;
// A save dialog proposing "new.log".
QString ChooseLogFile(QWidget* parent);

// Base of the two: the log check box, which asks for the file when checked while the link is
// not logging, and starts or stops the log on OK.
class LogSettingDialog : public QDialog {
 public:
  QCheckBox& LogCheck() { return *m_log; }

 protected:
  LogSettingDialog(IMessageSink& messages, LogFileChooser chooser, bool logging,
                   QWidget* parent);
  // Stops the log when unchecked, starts it into the chosen file when checked and not
  // running; false (box unchecked, "Could not open file.") when the file cannot be opened.
  bool ApplyLog(bool logging, const std::function<bool(const std::string&)>& start,
                const std::function<void()>& stop);
  IMessageSink& Messages() { return m_messages; }

 private:
  IMessageSink& m_messages;
  LogFileChooser m_chooser;
  QCheckBox* m_log;
  QString m_logPath;
};

class SerialSettingsDialog : public LogSettingDialog {
 public:
  // `device` and `baud`: the line as it is (an empty device: none open).
  SerialSettingsDialog(RouterConfigDoc& doc, const std::string& device, std::uint32_t baud,
                       LogFileChooser chooser = ChooseLogFile, QWidget* parent = nullptr);

  QComboBox& PortList() { return *m_ports; }
  QComboBox& BaudList() { return *m_bauds; }
  // The line after OK: the device (empty for "none") and its rate.
  const std::string& Device() const { return m_device; }
  std::uint32_t Baud() const { return m_baud; }

  void accept() override;

 private:
  void ShowConnection();

  RouterConfigDoc& m_doc;
  std::string m_device;
  std::uint32_t m_baud;
  QComboBox* m_ports;
  QComboBox* m_bauds;
};

class EthernetSettingsDialog : public LogSettingDialog {
 public:
  EthernetSettingsDialog(RouterConfigDoc& doc, LogFileChooser chooser = ChooseLogFile,
                         QWidget* parent = nullptr);

  QLineEdit& AddressEdit() { return *m_address; }

  void accept() override;

 private:
  RouterConfigDoc& m_doc;
  QLineEdit* m_address;
};

}  // namespace lx::omniconfig
