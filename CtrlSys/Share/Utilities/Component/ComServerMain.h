// The main of a system process that is a COM local server on the bus (LXDB, LxRtrServerCO, ...):
// "/RegServer" or "/UnregServer" among the arguments (after '-' or '/', cut at the first blank and
// at 100 characters, any case) writes or removes the class registration, the application ID's
// keys and the bus service file and ends; otherwise the class objects are registered and
// resumed, the process object keeps the process registered with the host agent, and the
// server runs until it is told to quit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Bus/Bus.h"

namespace lx {

enum class RegistrationSwitch { kRegister, kUnregister };

// The first registration switch among the arguments; others are passed over.
std::optional<RegistrationSwitch> FindRegistrationSwitch(int argc, char** argv);

struct ComServerProgram {
  std::string programName;               // "LxRtrServerCO": its bus name and service file
  GUID appId = GUID_NULL;                // the application ID and its name ("LxRtrServerCO")
  std::string appIdName;
  std::vector<bus::LocalServerClass> classes;
  std::function<void()> beforeServe;     // runs before the class objects are registered
  std::function<void()> afterServe;      // runs after they are revoked
};

// The process's exit code.
int RunComServerProgram(int argc, char** argv, const ComServerProgram& program);

}  // namespace lx
