// The device ports of the configuration as the external interfaces read them: which device, on
// which virtual level, sits on which port of which physical level (through the device's own
// level set), and in which direction: 1 a source port, 2 a destination port, 3 both.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Utilities/Db/LxDbUtils.h"

class CLogFileManager2;

namespace lx::extitf {

struct PortDevice {
  std::int32_t deviceId = 0;
  std::int32_t virtualLevel = 0;
  std::int32_t physLevelId = 0;
  std::int32_t port = 0;
  std::int32_t direction = 0;

  bool IsSource() const { return direction == 1 || direction == 3; }
  bool IsDestination() const { return direction == 2 || direction == 3; }
};

// Which ports: those of one physical level (0: of every level), of one port number or all.
struct PortFilter {
  std::int32_t physLevelId = 0;
  std::optional<std::int32_t> port;
};

// The ports the filter lets through, in the database's order; false when the query failed.
bool ReadPortDevices(CLxDbUtils::Target database, const PortFilter& filter, std::vector<PortDevice>* ports,
                     CLogFileManager2* log = nullptr);

}  // namespace lx::extitf
