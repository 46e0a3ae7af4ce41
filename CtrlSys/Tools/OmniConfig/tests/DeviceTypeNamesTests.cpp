// Model names of device IDs.
#include <gtest/gtest.h>

#include "OmniConfig/Core/DeviceTypeNames.h"

namespace {

// Looks up a table of IDs and puts the ID in the failure message. 0x10000001 and 0x10000081 share
// one name, while 0x10000050, 0 and 0xFFFFFFFF come out as "Unknown".
TEST(DeviceTypeNames, ExactIdsBothCompactFormsAndUnknown) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {1, "LX4521"},
      {34, "MC PNLF"},
      {255, "Invalid ID"},
      {0x104F, "LX3105 Hybrid"},
      {0x1000F, "eTL-Panel-240"},
      {0x10000001, "QV2424-SD"},
      {0x10000081, "QV2424-SD"},
      {0x10000050, "Unknown"},
      {0x100010F5, "LX3675-AA->MADI"},
      {0x20000001, "Linux JW0030 Controller"},
      {0, "Unknown"},
      {0xFFFFFFFF, "Unknown"},
  };
  for (const auto& [id, name] : cases) EXPECT_EQ(lx::omniconfig::DeviceTypeName(id), name) << id;
}

}  // namespace
