/*
 * Turns the configuration text into the maps that translate between Pellton numbers and this
 * system's device IDs and virtual levels. ReadConfig cuts each line down to its first word; the
 * first word that is not a comment goes to ParseLevelList, the later ones to ParseDeviceEntry.
 * Both split the word with Fields and write straight into the caller's BridgeMaps. Entries go in
 * with emplace, so the first entry of a key stays and the order of the lines matters.
 */
#include "PelltonBridgeConfig.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace lx::pellton {

namespace {

constexpr std::string_view kSeparators = " \t\n.,!";

bool IsSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }

// The word's fields; a field that is not a decimal number is empty.
std::vector<std::optional<std::int32_t>> Fields(std::string_view word) {
  std::vector<std::optional<std::int32_t>> fields;
  std::size_t at = 0;
  while (at < word.size()) {
    // At most one separator is skipped per field. In "1022,,5" the pass after 1022 skips the first
    // comma, stands on the second and stores an empty field; the next pass skips that one and
    // reads 5.
    if (IsSeparator(word[at])) ++at;
    std::size_t end = at;
    while (end < word.size() && !IsSeparator(word[end])) ++end;
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(word.data() + at, word.data() + end, value);
    // from_chars stops at the first character it cannot use, so only the comparison with the
    // field's end turns "12x" down. A number too large for 32 bits comes back as an error and also
    // gives an empty field.
    const bool number = end > at && error == std::errc{} && stop == word.data() + end;
    fields.push_back(number ? std::optional(value) : std::nullopt);
    at = end;
  }
  return fields;
}

void ParseLevelList(std::string_view word, BridgeMaps& maps, const LogLine& log) {
  const auto fields = Fields(word);
  for (std::size_t i = 0; i < fields.size() && fields[i]; ++i) {
    if (i >= kMaxLevels) {
      log(llmLxErrors, "Pellton levels past " + std::to_string(kMaxLevels - 1) + " are not stored.");
      return;
    }
    const std::int32_t level = static_cast<std::int32_t>(i), v = *fields[i];
    log(llmLxDebug, "Storing Pellton level " + std::to_string(level) + " as LX4000 virtual level " + std::to_string(v));
    maps.pelltonToVirtual.emplace(level, v);
    maps.virtualToPellton.emplace(v, level);
  }
}

void StorePort(std::map<std::int32_t, std::int32_t>& map, std::int32_t port, std::int32_t device, int line,
               const char* portKind, const char* duplicateKind, const LogLine& log) {
  log(llmLxDebug, "Storing device ID " + std::to_string(device) + " as Pellton " + portKind + " " + std::to_string(port));
  if (!map.emplace(port, device).second) {
    log(llmLxErrors, "Error reading device data on line " + std::to_string(line) + " from config file: " + duplicateKind +
                         " index " + std::to_string(port) + " already exists.");
  }
}

void ParseDeviceEntry(std::string_view word, int line, BridgeMaps& maps, const LogLine& log) {
  const auto fields = Fields(word);
  auto field = [&](std::size_t i) { return i < fields.size() && fields[i] ? *fields[i] : kNone; };
  const std::int32_t device = field(0), in = field(1), out = field(2);
  if (device == 0 || device == kNone || (in == kNone && out == kNone)) return;
  log(llmLxDebug, "Parsed device ID " + std::to_string(device) + " as Pellton input " + std::to_string(in) +
                      " and Pellton output " + std::to_string(out));
  // Checked before the first emplace, so an entry with one port out of range leaves nothing in the
  // maps, not even its valid port.
  if (in < kNone || in > kMaxPort || out < kNone || out > kMaxPort) {
    log(llmLxErrors, "Error reading device data on line " + std::to_string(line) +
                         " from config file: Pellton inputs and outputs are 0 to 65535.");
    return;
  }
  if (!maps.devices.emplace(device, DevicePorts{in, out}).second) {
    log(llmLxErrors, "Error reading device data on line " + std::to_string(line) + " from config file: Device ID " +
                         std::to_string(device) + " already exists.");
    return;
  }
  if (in != kNone) StorePort(maps.inputToDevice, in, device, line, "input", "source", log);
  if (out != kNone) StorePort(maps.outputToDevice, out, device, line, "output", "destination", log);
}

}  // namespace

void ReadConfig(std::istream& in, BridgeMaps& maps, const LogLine& log) {
  bool levelListRead = false;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // With the carriage return of a CRLF file left on, "!\r" would not count as a comment and the
    // last field of "1021,12,12\r" would not be a number.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    log(llmLxDebug, "Reading config file line (" + line + ").");
    const std::string_view word = std::string_view(line).substr(0, line.find_first_of(" \t"));
    if (word.empty() || word == "!") continue;
    if (!levelListRead) {
      ParseLevelList(word, maps, log);
      levelListRead = true;
    } else {
      ParseDeviceEntry(word, number, maps, log);
    }
  }
}

}  // namespace lx::pellton
