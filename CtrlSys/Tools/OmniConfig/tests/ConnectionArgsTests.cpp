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
  } cases[] = {
      {{}, 1, 9600, false, "/dev/ttyS0"},
      {{"COM3", "B38400"}, 3, 38400, false, "/dev/ttyS2"},
      {{"COM12"}, 1, 9600, false, "/dev/ttyS0"},
      {{"COM3", "COM2"}, 2, 9600, false, "/dev/ttyS1"},
      {{"com8", "b115200", "desc"}, 8, 115200, true, "/dev/ttyS7"},
      {{"/dev/pts/7", "B19200"}, 1, 19200, false, "/dev/pts/7"},
  };
  for (const Case& c : cases) {
    const auto got = ParseConnectionArgs(c.args);
    EXPECT_EQ(got.port, c.port);
    EXPECT_EQ(got.baud, c.baud);
    EXPECT_EQ(got.showDescription, c.desc);
    EXPECT_EQ(got.devicePath, c.device);
  }
}

}  // namespace
