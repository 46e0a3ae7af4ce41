// lxroute: runs the commands of its command line or of a script file against the system.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/Driver.h"
#include "LX4000CommandLineInterpreter/TemporarySystemAddress.h"
#include "Platform/Sys/Console.h"

int main(int argc, char** argv) {
  using namespace lx::cli;
  TemporarySystemAddress systemAddress;
  CLX4000CommandLine commandLine;
  // A stop signal ends the run tidily; a second one ends it at once, the registry put back.
  lx::ConsoleSignalWatcher signals([&](int) {
    if (commandLine.ShutdownRequested()) {
      systemAddress.Restore();
      std::_Exit(kExitCommandFailed);
    }
    std::cout << "Caught shutdown signal, closing down." << std::endl;
    commandLine.RequestShutdown();
  });
  DriverServices services =
      DefaultDriverServices([&](const std::string& address) { return systemAddress.Set(address); });
  services.restoreSystemAddress = [&] { systemAddress.Restore(); };
  services.colours = lx::StandardOutputTakesColour();
  const int code = RunCommandLine(std::vector<std::string>(argv, argv + argc), commandLine, services);
  systemAddress.Restore();
  return code;
}
