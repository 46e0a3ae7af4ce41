#include "Platform/Sys/testutils/ProcessCapabilities.h"

#include <fstream>
#include <limits>
#include <string>

namespace lx::testing {

std::optional<ProcessCapabilities> CapabilitiesOf(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  ProcessCapabilities sets;
  std::uint64_t noNewPrivileges = 0;
  struct Line {
    const char* name;
    std::uint64_t* value;
    bool seen;
  } lines[] = {{"CapEff:", &sets.effective, false},
               {"CapPrm:", &sets.permitted, false},
               {"CapBnd:", &sets.bounding, false},
               {"CapAmb:", &sets.ambient, false},
               {"NoNewPrivs:", &noNewPrivileges, false}};
  std::string name;
  std::string value;
  while (status >> name >> value) {
    for (Line& line : lines) {
      if (name != line.name) continue;
      *line.value = std::stoull(value, nullptr, 16);
      line.seen = true;
    }
    status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  for (const Line& line : lines) {
    if (!line.seen) return std::nullopt;
  }
  sets.noNewPrivileges = noNewPrivileges != 0;
  return sets;
}

}  // namespace lx::testing
