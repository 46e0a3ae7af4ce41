// ArdoApp, the operator's control client of LX4000.
#include <QApplication>

#include "ArdoApp.h"
#include "Platform/Sys/WindowProgramStart.h"

int main(int argc, char** argv) {
  const lx::CommandLineRules rules{"", "The operator's control client.", 0};
  // The command line is answered, and a missing display told, before the window system is started.
  if (const std::optional<int> answered = lx::CheckWindowProgramStart(argc, argv, rules)) return *answered;
  QApplication application(argc, argv);
  CArdoAppApp app;
  if (app.InitInstance()) application.exec();
  return app.ExitInstance();
}
