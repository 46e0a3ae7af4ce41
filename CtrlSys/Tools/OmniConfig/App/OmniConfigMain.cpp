// OmniConfig [IP address] [COM<n>|device] [B<rate>] [DESC]: the router configuration tool.
// An IPv4 address on the command line is the card's; the tool reads it on "Read". A COM port
// (COM<n> is /dev/ttyS<n-1>) or a device path starts it on that serial line.
#include <QApplication>

#include <string>
#include <vector>

#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/App/QtMessageSink.h"
#include "OmniConfig/Core/ConnectionArgs.h"
#include "Platform/Sys/WindowProgramStart.h"

int main(int argc, char** argv) {
  const lx::CommandLineRules rules{"[IP address] [COM<n>|device] [B<rate>] [DESC]",
                                   "The router configuration tool, on the card at the address or on the serial line.",
                                   4};
  // The command line is answered, and a missing display told, before the window system is started.
  if (const std::optional<int> answered = lx::CheckWindowProgramStart(argc, argv, rules)) return *answered;
  QApplication app(argc, argv);
  QApplication::setApplicationName(lx::omniconfig::kApplicationTitle);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto connection = lx::omniconfig::ParseConnectionArgs(args);
  lx::omniconfig::QtMessageSink messages;
  lx::omniconfig::MainWindow window(messages, connection.showDescription);
  for (const std::string& a : args) {
    if (a.find_first_not_of("0123456789.") == std::string::npos && a.find('.') != std::string::npos) {
      window.Configuration().AddressEdit().setText(QString::fromStdString(a));
    }
  }
  // Shown first: a line that cannot be opened is told over the window.
  window.show();
  // A port or device named on the command line starts the tool on the serial link; without
  // one, Communications "Serial" opens the line the command line gives (COM1, 9600 baud).
  if (connection.devicePathGiven) {
    window.SetSerialLine(connection.devicePath, connection.baud);
  } else {
    window.SetSerialPort(connection.port, connection.baud);
  }
  if (connection.serialNamed) window.UseSerial(connection.devicePath, connection.baud);
  return app.exec();
}
