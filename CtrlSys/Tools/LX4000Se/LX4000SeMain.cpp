// LX4000Se: the installation steps of a controller, all of them or those its switches select,
// and the commands that show and set the per-host registry values.
#include "Platform/Sys/ProgramUsage.h"
#include "SetupRun.h"

int main(int argc, char** argv) {
  const lx::setup::CommandLine line = lx::setup::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  using Action = lx::setup::CommandLine::Action;
  switch (line.action) {
    case Action::Usage:
      return lx::setup::AnswerUsage(line, lx::ProgramName(argv[0]));
    case Action::Install:
      return lx::setup::RunInstallation(line);
    default:
      return lx::setup::RunValueCommand(line);
  }
}
