// ArdoApp, the operator's control client of LX4000.
#include <QApplication>

#include "ArdoApp.h"
#include "Platform/Sys/ProgramUsage.h"

int main(int argc, char** argv) {
  const lx::CommandLineRules rules{"", "The operator's control client.", 0};
  // Answered before the window system is needed: a refusal needs no display.
  if (const std::optional<int> answered = lx::CheckToolkitCommandLine(argc, argv, rules)) return *answered;
  QApplication application(argc, argv);
  CArdoAppApp app;
  if (app.InitInstance()) application.exec();
  return app.ExitInstance();
}
