// The demo site's panel files under a test controller's install root: the panels' and tally
// expander's configuration files, and the DEMO salvo's file that their salvo inputs and pages run.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "Database/DemoSite.h"

namespace lx::panel::testing {

// "" when written, else what failed.
inline std::string WriteDemoPanelFiles(const std::filesystem::path& installRoot) {
  std::string error;
  if (FAILED(lx::demo::WritePanelConfigFiles(installRoot.string(), &error))) return error;
  std::ofstream salvo(installRoot / "usersys/live/DEMO.sal", std::ios::binary);
  for (const std::string& line : lx::demo::DemoSalvoLines()) salvo << line;
  return salvo.good() ? "" : "the DEMO salvo's file could not be written";
}

// Starts a test controller (its rig) and writes the demo's panel files under its install root: ""
// when both were done, else why not (*skip set when the rig cannot run here).
template <class Rig>
std::string StartWithDemoPanelFiles(Rig& rig, bool* skip) {
  const std::string why = rig.Start(skip);
  return why.empty() && !*skip ? WriteDemoPanelFiles(rig.Root()) : why;
}

}  // namespace lx::panel::testing
