// The tool's dialogs besides the views' own: "Serial Communications Settings" (the port, "none"
// closes it, the rate and the traffic log), the About box, the technical support box and the
// help pages.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QUrl>

#include <functional>
#include <string>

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

// The tool's help pages, installed in the help folder kHelpFolder: the contents and the page on
// how the help is used.
inline constexpr const char* kHelpFolder = "OmniDiag Help";
inline constexpr const char* kContentsPage = "index.html";
inline constexpr const char* kUsingHelpPage = "using-help.html";
// What opens a help page's address: QDesktopServices::openUrl (the desktop's browser) unless a
// test answers it.
using UrlOpener = std::function<bool(const QUrl&)>;
// Opens the page `page` of the help folder `folder` with `open`; a page that is not there, or
// that is not opened, is told through the sink with its path.
void ShowHelpPage(IMessageSink& sink, const UrlOpener& open, const std::string& folder,
                  const std::string& page);

}  // namespace lx::omnidiag
