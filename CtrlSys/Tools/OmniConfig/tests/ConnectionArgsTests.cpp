// The serial connection chosen by the command line.
#include <gtest/gtest.h>

#include "OmniConfig/Core/ConnectionArgs.h"

namespace {

using lx::omniconfig::ParseConnectionArgs;

TEST(ConnectionArgs, PortRateDescriptionAndDevice) {
  struct Case {
    std::vector<std::string> args;
    int port;
    std::uint32_t baud;
    bool desc;
    const char* device;
    bool serialNamed;
  } cases[] = {
      {{}, 1, 9600, false, "/dev/ttyS0", false},
      {{"10.0.0.5", "DESC"}, 1, 9600, true, "/dev/ttyS0", false},
      {{"COM3", "B38400"}, 3, 38400, false, "/dev/ttyS2", true},
      {{"COM12"}, 1, 9600, false, "/dev/ttyS0", true},
      {{"COM3", "COM2"}, 2, 9600, false, "/dev/ttyS1", true},
      {{"com8", "b115200", "desc"}, 8, 115200, true, "/dev/ttyS7", true},
      {{"/dev/pts/7", "B19200"}, 1, 19200, false, "/dev/pts/7", true},
  };
  for (const Case& c : cases) {
    const auto got = ParseConnectionArgs(c.args);
    EXPECT_EQ(got.port, c.port);
    EXPECT_EQ(got.baud, c.baud);
    EXPECT_EQ(got.showDescription, c.desc);
    EXPECT_EQ(got.devicePath, c.device);
    EXPECT_EQ(got.serialNamed, c.serialNamed);
    // Only a path is taken as it is; a port's device is looked up whenever the line opens.
    EXPECT_EQ(got.devicePathGiven, std::string(c.device).rfind("/dev/ttyS", 0) != 0);
  }
}

}  // namespace
