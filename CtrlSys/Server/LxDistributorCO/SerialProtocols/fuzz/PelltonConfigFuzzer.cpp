// Feeds arbitrary text to the Pellton bridge's configuration file reader.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "PelltonBridgeConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
  lx::pellton::BridgeMaps maps;
  lx::pellton::ReadConfig(file, maps, [](LxLocalLogMode, const std::string&) {});
  return 0;
}
