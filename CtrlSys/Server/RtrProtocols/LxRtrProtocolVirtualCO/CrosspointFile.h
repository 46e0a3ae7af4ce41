// The crosspoint file of a persistent virtual level: "XPT-<level ID>.dat" in the saved-state
// folder, 8-bit text, one line per output: output, TAB, input, CR LF; no header, no trailer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lx::virtualrtr {

// One line of the file; `valid` false for a line that does not hold two decimal numbers.
struct CrosspointLine {
  bool valid = false;
  std::int32_t output = 0;
  std::int32_t input = 0;
};

std::string CrosspointFilePath(std::int32_t levelID);

// "<output>\t<input>\r\n" per entry.
std::string FormatCrosspointLine(std::int32_t output, std::int32_t input);

// The lines of a whole file. Nothing when the text is empty or cut short: every line the system
// writes ends with its line end, so a last line without one is a write that did not finish.
std::optional<std::vector<CrosspointLine>> ParseCrosspointFile(std::string_view text);

}  // namespace lx::virtualrtr
