// Tally configuration files: any lines load, and what loaded saves and loads again, without a
// crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TallyExpanderConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(static_cast<char>(data[i]));
    }
  }
  lx::panel::CLxTallyExpanderConfig config;
  config.LoadLines(lines);
  for (const auto& [number, entry] : config.Tallies()) {
    if (!entry.isInput) config.GetOutputConditions(number);
  }
  config.SetControlPoint(config.ControlPoint());
  std::vector<std::string> saved = config.FileLines();
  lx::panel::CLxTallyExpanderConfig reread;
  reread.LoadLines(saved);
  return 0;
}
