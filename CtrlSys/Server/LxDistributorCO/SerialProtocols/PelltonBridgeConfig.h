// The Pellton bridge's configuration file: which Pellton level is which virtual level, and which
// device is which Pellton input and output.
//
// Text, read line by line; only a line's first word (up to the first blank or tab) counts, and a
// first word "!" (or none) makes the line a comment. The first other line is the level list:
// field i is the virtual level of Pellton level i, up to the first empty field ("3,4,7"). Every
// later line is a device entry: device ID, Pellton input, Pellton output, either of the last two
// empty for none ("1021,12,12", "1022,,5"). Fields are separated by blank, tab, line feed,
// period, comma or "!"; one separator at the start of a field is skipped, so two in a row make
// an empty field.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <string>

#include "Interfaces/LxTypes.h"

namespace lx::pellton {

inline constexpr std::int32_t kNone = -1;
// Pellton inputs and outputs travel as 16 bits, levels as one byte.
inline constexpr std::int32_t kMaxPort = 0xFFFF;
inline constexpr std::size_t kMaxLevels = 256;

struct DevicePorts {
  std::int32_t input = kNone;
  std::int32_t output = kNone;
};

// Keys are unique: a key already present keeps its first entry.
struct BridgeMaps {
  std::map<std::int32_t, DevicePorts> devices;
  std::map<std::int32_t, std::int32_t> pelltonToVirtual;
  std::map<std::int32_t, std::int32_t> virtualToPellton;
  std::map<std::int32_t, std::int32_t> inputToDevice;
  std::map<std::int32_t, std::int32_t> outputToDevice;
};

using LogLine = std::function<void(LxLocalLogMode, const std::string&)>;

// Reads every line into the maps; `log` hears each line read and every entry stored or refused.
void ReadConfig(std::istream& in, BridgeMaps& maps, const LogLine& log);

}  // namespace lx::pellton
