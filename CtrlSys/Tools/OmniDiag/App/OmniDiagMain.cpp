// OmniDiag [COM2|COM3|COM4|device] [b19200|b38400|b57600|b115200]: the router diagnostic tool
// on one serial line (COM1 at 9600 baud when none is named).
#include <QApplication>

#include <string>
#include <vector>

#include "OmniDiag/App/DiagMainWindow.h"
#include "OmniDiag/App/QtDiagMessageSink.h"
#include "OmniDiag/Core/DiagCommandLine.h"
#include "Platform/Sys/WindowProgramStart.h"

int main(int argc, char** argv) {
  const lx::CommandLineRules rules{"[COM2|COM3|COM4|device] [b19200|b38400|b57600|b115200]",
                                   "The router diagnostic tool, on one serial line.", 2};
  // The command line is answered, and a missing display told, before the window system is started.
  if (const std::optional<int> answered = lx::CheckWindowProgramStart(argc, argv, rules)) return *answered;
  QApplication app(argc, argv);
  QApplication::setApplicationName(lx::omnidiag::kProductName);
  const auto connection = lx::omnidiag::ParseDiagCommandLine({argv + 1, argv + argc});
  lx::omnidiag::QtDiagMessageSink messages;
  // A port that does not open leaves the link closed: every command then fails to transmit,
  // and the status messages view opens COM1 for the console.
  lx::omnidiag::DiagMainWindow window(messages, connection);
  window.show();
  return app.exec();
}
