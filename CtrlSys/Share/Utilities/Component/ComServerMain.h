// The main of a system process that is a COM local server on the bus (LXDB, LxRtrServerCO, ...):
// the registration switches are the bus layer's (lx::bus::LocalServer::HandleRegistrationArgs);
// any other argument is answered as Platform/Sys/ProgramUsage.h does (--help, or refused);
// without one the class objects are registered and resumed, the process object keeps the process
// registered with the host agent, and the server runs until it is told to quit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/Bus/Bus.h"

namespace lx {

struct ComServerProgram {
  std::string programName;               // "LxRtrServerCO": its bus name and service file
  std::vector<bus::LocalServerClass> classes;  // lx::local_server::<program>::Classes()
  std::function<void()> beforeServe;     // runs before the class objects are registered
  // Runs once the server is told to quit, before the class objects are revoked: calls are still
  // served meanwhile, so a server may let its clients finish first.
  std::function<void()> afterQuit;
  std::function<void()> afterServe;      // runs after they are revoked
};

// The process's exit code.
int RunComServerProgram(int argc, char** argv, const ComServerProgram& program);

}  // namespace lx
