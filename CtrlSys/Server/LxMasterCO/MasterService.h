// The master program's run: its classes on the bus, then on a thread of its own (the main thread
// stays free to take the stop request) the wait for a supervised agent, the process-change sink
// at the agent, the process object and the start-up; at the end the shut-down before the bus is
// let go of.
#pragma once

#include "Utilities/Component/ServiceModule.h"

namespace lx::master {

const ServiceProgram& MasterProgram();

// Runs until SIGTERM/SIGINT or until the start-up cannot go on. The process's exit code.
int RunMaster(bool asService);

}  // namespace lx::master
