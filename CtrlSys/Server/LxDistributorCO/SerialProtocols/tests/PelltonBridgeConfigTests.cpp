// The Pellton bridge's configuration file: levels and devices, and the entries it refuses.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PelltonBridgeConfig.h"

namespace {

// One file holds good and bad entries together, so the test also shows that a refused entry does
// not stop the reading of the lines after it.
TEST(PelltonBridgeConfig, ReadsLevelsAndDevicesAndRefusesRepeats) {
  // The messages give the line in the file with comment lines counted, so adding a line here
  // shifts the numbers expected below. Commas, a dot and an exclamation mark all separate the
  // numbers.
  std::istringstream file(
      "! the bridge of studio 4\r\n"
      "3,4,7 levels of the JX5000\n"
      "!\n"
      "1021,12,12\n"
      "1022,,5 output only\n"
      "1023.13!13\n"
      "1021,14,14 a second entry of 1021\n"
      "1024,12 input 12 again\n"
      "0,1,1\n"
      "1025\n"
      "1026,70000,1\n");
  lx::pellton::BridgeMaps maps;
  std::vector<std::string> errors;
  // Collects errors only. The entry for device 0 and the bare 1025 add none.
  lx::pellton::ReadConfig(file, maps, [&](LxLocalLogMode level, const std::string& text) {
    if (level == llmLxErrors) errors.push_back(text);
  });
  using Map = std::map<std::int32_t, std::int32_t>;
  // The place in the list is the Pellton level, so 3,4,7 makes level 2 virtual level 7.
  EXPECT_EQ(maps.pelltonToVirtual, (Map{{0, 3}, {1, 4}, {2, 7}}));
  EXPECT_EQ(maps.virtualToPellton, (Map{{3, 0}, {4, 1}, {7, 2}}));
  EXPECT_EQ(maps.inputToDevice, (Map{{12, 1021}, {13, 1023}}));
  EXPECT_EQ(maps.outputToDevice, (Map{{12, 1021}, {5, 1022}, {13, 1023}}));
  ASSERT_EQ(maps.devices.size(), 4u);
  EXPECT_EQ(maps.devices.at(1022).input, lx::pellton::kNone);
  EXPECT_EQ(maps.devices.at(1021).input, 12) << "the first entry of a device stays";
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "Error reading device data on line 7 from config file: Device ID 1021 already exists.",
                        "Error reading device data on line 8 from config file: source index 12 already exists.",
                        "Error reading device data on line 11 from config file: Pellton inputs and outputs are 0 to 65535.",
                    }));
}

}  // namespace
