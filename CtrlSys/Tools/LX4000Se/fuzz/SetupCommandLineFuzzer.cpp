// Any command line (arguments one a line) parses without a crash into a known action; one that
// is not refused selects only known step switches, each once.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "SetupSteps.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> arguments;
  for (std::string line; std::getline(in, line);) arguments.push_back(line);
  const lx::setup::CommandLine line = lx::setup::ParseCommandLine(arguments);
  if (!line.error.empty() && line.action != lx::setup::CommandLine::Action::Usage) std::abort();
  for (const std::string& s : line.steps) {
    if (std::count(line.steps.begin(), line.steps.end(), s) != 1) std::abort();
    const auto& steps = lx::setup::Steps();
    if (std::none_of(steps.begin(), steps.end(), [&](const lx::setup::Step& k) { return s == k.switchText; })) std::abort();
  }
  return 0;
}
