// The tool's dialogs besides the views' own: "Serial Communications Settings" (the port, "none"
// closes it, the rate and the traffic log), the About box and the technical support box.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>

#include <functional>

#include "OmniDiag/Core/DiagnosticCommPort.h"

namespace lx::omnidiag {

class SerialSettingsDialog : public QDialog {
 public:
  // `chooseLogFile` asks for the traffic log's file ("new.log"); empty when cancelled.
  SerialSettingsDialog(DiagnosticCommPort& port, IMessageSink& sink,
                       std::function<QString()> chooseLogFile, QWidget* parent);

 private:
  void ShowLinkState();
  void LogClicked(bool checked);
  void Accept();

  DiagnosticCommPort& m_port;
  IMessageSink& m_sink;
  std::function<QString()> m_chooseLogFile;
  QString m_logPath;
  QComboBox *m_ports, *m_bauds;
  QCheckBox* m_log;
};

// "About OmniDiag": the product name and file version, the legal notice, the company.
void ShowAbout(QWidget* parent);
void ShowTechnicalSupport(QWidget* parent);

}  // namespace lx::omnidiag
