// ArdoApp, the operator's control client of LX4000.
#include <QApplication>

#include "ArdoApp.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  CArdoAppApp app;
  if (app.InitInstance()) application.exec();
  return app.ExitInstance();
}
