// lxroute: runs the commands of its command line or of a script file against the system.
#include <signal.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/Driver.h"
#include "LX4000CommandLineInterpreter/TemporarySystemAddress.h"
#include "Platform/Sys/Console.h"

namespace {

lx::cli::TemporarySystemAddress* g_systemAddress = nullptr;

// However the run ends short of being killed outright, the registry is put back.
[[noreturn]] void RestoreAndAbort() {
  if (g_systemAddress != nullptr) g_systemAddress->Restore();
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lx::cli;
  // A reader that goes away (`lxroute ... | head -1`) fails the writes instead of killing the
  // program; the driver then ends the run as a stop signal would.
  ::signal(SIGPIPE, SIG_IGN);
  TemporarySystemAddress systemAddress;
  g_systemAddress = &systemAddress;
  std::set_terminate(RestoreAndAbort);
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
  int code = kExitCommandFailed;
  try {
    code = RunCommandLine(std::vector<std::string>(argv, argv + argc), commandLine, services);
  } catch (const std::exception& e) {
    std::cerr << "lxroute: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "lxroute: unexpected error." << std::endl;
  }
  systemAddress.Restore();
  return code;
}
