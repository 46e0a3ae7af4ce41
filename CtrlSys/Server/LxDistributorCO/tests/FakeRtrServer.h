// A router server for the distributor's tests: the program LxFakeRtrServer serves the class
// LxRtrServerImpl on the test's private bus, started by activation like the real one, and
// appends every request by device and by level it receives to a journal the test reads back.
//   ILxRtrServer6Itf::TakeByMode: per-take status 0, overall 0; a take from source device
//   kSlowSource takes kSlowTakeMs. Every take is then reported to the registered device sinks.
//   ILxRtrServer6Itf::TakeByModeForDsts: the same, journalled as one line for the call.
//   SetDevLPR: per-entry 0, but sLxDstLocked for level kLockedLevel; overall sLxPartialSuccess.
//   GetXPTForDsts: each destination fed by source device kFeedingSource on the level asked for.
//   ILxRtrControl4Itf::TakeByMode: per-take 0.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "Platform/Paths/InstallPaths.h"

namespace fake_rtr_server {

inline constexpr const char* kProgramName = "LxFakeRtrServer";
inline constexpr std::int32_t kSlowSource = 31;
inline constexpr int kSlowTakeMs = 100;
inline constexpr std::int32_t kLockedLevel = 3;
inline constexpr std::int32_t kFeedingSource = 7;

inline std::string JournalPath() { return lx::InstallRoot() + "/run/LxFakeRtrServer.journal"; }

inline std::vector<std::string> Journal() {
  std::vector<std::string> lines;
  std::ifstream in(JournalPath());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace fake_rtr_server
