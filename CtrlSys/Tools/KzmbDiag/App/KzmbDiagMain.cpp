// KzmbDiag [/desc]: the module diagnostic tool, on one serial line at 115200 baud. It starts
// with no port open; Communications "Setup..." chooses it.
#include <QApplication>

#include "KzmbDiag/App/KzmbMainWindow.h"
#include "KzmbDiag/App/QtModuleMessageSink.h"
#include "Platform/Sys/WindowProgramStart.h"

int main(int argc, char** argv) {
  const lx::CommandLineRules rules{"[/desc]",
                                   "The module diagnostic tool, on one serial line; /desc shows "
                                   "the software descriptions.",
                                   1};
  // The command line is answered, and a missing display told, before the window system is started.
  if (const std::optional<int> answered = lx::CheckWindowProgramStart(argc, argv, rules)) return *answered;
  QApplication app(argc, argv);
  QApplication::setApplicationName(lx::kzmbdiag::kToolTitle);
  lx::kzmbdiag::QtModuleMessageSink messages;
  lx::kzmbdiag::KzmbMainWindow window(messages);
  window.Document().ApplyCommandLine({argv + 1, argv + argc});
  window.show();
  return app.exec();
}
