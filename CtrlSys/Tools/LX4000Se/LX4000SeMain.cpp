// LX4000Se: the installation steps of a controller, all of them or those its switches select,
// and the commands that show and set the per-host registry values.
#include <iostream>

#include "SetupRun.h"

int main(int argc, char** argv) {
  const lx::setup::CommandLine line = lx::setup::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  using Action = lx::setup::CommandLine::Action;
  switch (line.action) {
    case Action::Usage:
      if (!line.error.empty()) std::cerr << "LX4000Se: " << line.error << "\n";
      std::cout << lx::setup::UsageText();
      return line.error.empty() ? 0 : 2;
    case Action::Install:
      return lx::setup::RunInstallation(line);
    default:
      return lx::setup::RunValueCommand(line);
  }
}
