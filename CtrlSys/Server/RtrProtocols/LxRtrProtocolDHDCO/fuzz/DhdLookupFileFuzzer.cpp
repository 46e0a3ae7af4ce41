// The DHD lookup file reader on any text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "LxRtrProtocolDHDCO/LxLookupTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  CLxBidirectionalMap map;
  CLxLookupTableFileManager::Read(in, map);
  return 0;
}
