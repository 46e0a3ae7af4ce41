// StatusDeck: the status client. One window, which shows the configured destinations live.
#include <QApplication>

#include "Platform/Sys/WindowProgramStart.h"
#include "StatusDeckDialog.h"

int main(int argc, char** argv) {
  const lx::CommandLineRules rules{"", "The status client: one window that shows the configured destinations live.", 0};
  // The command line is answered, and a missing display told, before the window system is started.
  if (const std::optional<int> answered = lx::CheckWindowProgramStart(argc, argv, rules)) return *answered;
  QApplication app(argc, argv);
  lx::statusdeck::StatusDeckDialog dialog(lx::statusdeck::StatusDeckServices::Defaults());
  if (!dialog.Start()) return 0;
  dialog.exec();
  return 0;
}
