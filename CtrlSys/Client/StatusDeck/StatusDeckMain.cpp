// StatusDeck: the status client. One window, which shows the configured destinations live.
#include <QApplication>

#include "StatusDeckDialog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lx::statusdeck::StatusDeckDialog dialog(lx::statusdeck::StatusDeckServices::Defaults());
  if (!dialog.Start()) return 0;
  dialog.exec();
  return 0;
}
