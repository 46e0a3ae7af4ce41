// ArdoApp, the operator's control client of LX4000.
#include <QApplication>

#include "ArdoApp.h"
#include "Platform/Sys/ProgramUsage.h"

int main(int argc, char** argv) {
  const lx::CommandLineRules rules{"", "The operator's control client.", 0};
  // --help is answered before the window system is needed; what Qt's own options leave is checked after.
  if (lx::HasHelpRequest(argc, argv)) return *lx::CheckCommandLine(argc, argv, rules);
  QApplication application(argc, argv);
  if (const std::optional<int> answered = lx::CheckCommandLine(argc, argv, rules)) return *answered;
  CArdoAppApp app;
  if (app.InitInstance()) application.exec();
  return app.ExitInstance();
}
