// StatusDeck: the status client. One window, which shows the configured destinations live.
#include <QApplication>

#include "Platform/Sys/ProgramUsage.h"
#include "StatusDeckDialog.h"

int main(int argc, char** argv) {
  const lx::CommandLineRules rules{"", "The status client: one window that shows the configured destinations live.", 0};
  // --help is answered before the window system is needed; what Qt's own options leave is checked after.
  if (lx::HasHelpRequest(argc, argv)) return *lx::CheckCommandLine(argc, argv, rules);
  QApplication app(argc, argv);
  if (const std::optional<int> answered = lx::CheckCommandLine(argc, argv, rules)) return *answered;
  lx::statusdeck::StatusDeckDialog dialog(lx::statusdeck::StatusDeckServices::Defaults());
  if (!dialog.Start()) return 0;
  dialog.exec();
  return 0;
}
