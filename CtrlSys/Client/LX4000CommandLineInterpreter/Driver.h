// The run of lxroute: dispatch, the check that the controller connected to is the active one,
// the parse of every command, the run of every command, the report and the exit code.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/Dispatcher.h"

namespace lx::cli {

// Exit codes: every command succeeded; some command failed (or none could run); only the
// usage text was shown; a command's arguments were refused (no command ran).
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitCommandFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitBadArguments = 255;

struct DriverServices {
  // Whether the controller at a dotted address is the active one.
  std::function<bool(const std::string& address)> controllerIsActive;
  DispatchActions dispatch;
  bool colours = false;
};

// The services of the real program: the controller-state service and `setSystemAddress` for
// --IP:.
DriverServices DefaultDriverServices(std::function<bool(const std::string&)> setSystemAddress);

// The defaults file read when the program is started without arguments.
std::string DefaultsFilePath();

// `arguments`: the program's command line, its name first.
int RunCommandLine(const std::vector<std::string>& arguments, CLX4000CommandLine& commandLine,
                   const DriverServices& services);

}  // namespace lx::cli
