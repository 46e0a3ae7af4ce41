// StatusDeck: the status client. One window, which shows the configured destinations live.
#include <QApplication>

#include "Platform/Sys/ProgramUsage.h"
#include "StatusDeckDialog.h"

int main(int argc, char** argv) {
  const lx::CommandLineRules rules{"", "The status client: one window that shows the configured destinations live.", 0};
  // Answered before the window system is needed: a refusal needs no display.
  if (const std::optional<int> answered = lx::CheckToolkitCommandLine(argc, argv, rules)) return *answered;
  QApplication app(argc, argv);
  lx::statusdeck::StatusDeckDialog dialog(lx::statusdeck::StatusDeckServices::Defaults());
  if (!dialog.Start()) return 0;
  dialog.exec();
  return 0;
}
