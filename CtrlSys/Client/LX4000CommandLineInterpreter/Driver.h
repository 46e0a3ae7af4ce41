// The run of lxroute: dispatch, the check that the controller connected to is the active one,
// the parse of every command, the run of every command, the wait while a command keeps working
// (with a periodic check of the controller that restarts the program when it is no longer the
// active one or the connection was made anew), the report and the exit code.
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
  // Starts the program again with the arguments given (its name not among them); 0 when it
  // started, else the error number.
  std::function<int(const std::vector<std::string>& arguments)> restart;
  // Gives back what --IP: changed, before a restart's new process reads it.
  std::function<void()> restoreSystemAddress;
  DispatchActions dispatch;
  std::chrono::milliseconds checkPeriod{2000};
  std::chrono::milliseconds restartPause{5000};
  bool colours = false;
};

// The services of the real program: the controller-state service, a new process of this
// program, and `setSystemAddress` for --IP:.
DriverServices DefaultDriverServices(std::function<bool(const std::string&)> setSystemAddress);

// The defaults file read when the program is started without arguments.
std::string DefaultsFilePath();

// `arguments`: the program's command line, its name first.
int RunCommandLine(const std::vector<std::string>& arguments, CLX4000CommandLine& commandLine,
                   const DriverServices& services);

}  // namespace lx::cli
