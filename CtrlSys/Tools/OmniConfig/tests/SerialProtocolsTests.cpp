// The serial control protocols: capabilities by code and names.
#include <gtest/gtest.h>

#include "OmniConfig/Core/SerialProtocols.h"

namespace {

using namespace lx::omniconfig;

// Checks the serial protocol table through its two lookups, one giving a code's capabilities and
// the other its name. Neither lookup fails on a code it does not know: 255 gets the same values as
// code 3 in the table below, and the name "unknown".
TEST(SerialProtocols, CapabilitiesByCodeWithTheDefaultRowForOthers) {
  struct Case {
    std::uint32_t code;
    bool baud;
    std::uint32_t defaultBaud;
    bool reply, control1, control2;
    std::uint32_t partitions;
  };
  const Case cases[] = {{9, true, 2, true, true, true, 8},   {10, true, 2, true, true, true, 2},
                        {1, false, 2, true, false, true, 4}, {12, true, 0, true, false, true, 8},
                        {3, true, 2, false, false, false, 4}, {255, true, 2, false, false, false, 4}};
  // The code is streamed into the checks because one loop covers all the rows and a failure would
  // not otherwise tell them apart.
  for (const Case& c : cases) {
    const SerialProtocol& p = FindSerialProtocol(c.code);
    EXPECT_EQ(p.baudSelectable, c.baud) << c.code;
    EXPECT_EQ(p.defaultBaud, c.defaultBaud) << c.code;
    EXPECT_EQ(p.replySelectable, c.reply) << c.code;
    EXPECT_EQ(p.control1EnableSelectable, c.control1) << c.code;
    EXPECT_EQ(p.control2Selectable, c.control2) << c.code;
    EXPECT_EQ(p.partitions, c.partitions) << c.code;
  }
  EXPECT_EQ(SerialProtocolName(0), "RBP");
  EXPECT_EQ(SerialProtocolName(9), "LX SERIAL");
  EXPECT_EQ(SerialProtocolName(12), "PROSAN");
  // One past 12, which still has a name.
  EXPECT_EQ(SerialProtocolName(13), "unknown");
  EXPECT_EQ(SerialProtocolName(255), "unknown");
}

}  // namespace
