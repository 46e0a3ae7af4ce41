// The master program's run: its classes on the bus, the process-change sink at the agent, the
// process object, the start-up on a thread of its own (the main thread stays free to take the
// stop request), and at the end the shut-down before the bus is let go of.
#pragma once

#include "Utilities/Component/ServiceModule.h"

namespace lx::master {

const ServiceProgram& MasterProgram();

// Runs until SIGTERM/SIGINT or until the start-up cannot go on. The process's exit code.
int RunMaster(bool asService);

}  // namespace lx::master
