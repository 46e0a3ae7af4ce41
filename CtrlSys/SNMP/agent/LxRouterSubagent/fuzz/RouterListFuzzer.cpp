// The router list parser on any bytes: it must neither crash nor read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LxRouterSubagent/RouterList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto list = lx::snmp::router::ParseRouterList(std::string_view(reinterpret_cast<const char*>(data), size));
  std::size_t frames = 0;
  for (const auto& router : list.routers) frames += router.frames.size();
  (void)frames;
  return 0;
}
