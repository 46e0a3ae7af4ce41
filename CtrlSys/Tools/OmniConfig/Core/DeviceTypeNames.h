// The model name of a device ID, as the device discovery and the router views show it; IDs
// not listed give "Unknown". The compact routers are listed under their ID and under the same
// ID with bit 7 set.
#pragma once

#include <cstdint>
#include <string>

namespace lx::omniconfig {

std::string DeviceTypeName(std::uint32_t deviceId);

}  // namespace lx::omniconfig
