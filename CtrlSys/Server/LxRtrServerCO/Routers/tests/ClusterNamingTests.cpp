// Which RouterControl rows name a router of another system, and with which address.
#include <gtest/gtest.h>

#include "Server/LxRtrServerCO/Routers/ClusterNaming.h"

namespace {

TEST(ClusterNaming, RowsOfAnotherSystemNeedAUsableAddressThatIsNotThisMachines) {
  ClusterNaming naming;
  naming.enabled = true;
  naming.systemName = "NORTH";
  naming.ownAddresses = {0x0A000005};  // 10.0.0.5
  const struct {
    const char* params;
    ClusterRow expected;
    const char* address;
  } cases[] = {
      {"SOUTH,10.1.2.3", ClusterRow::kRemote, "10.1.2.3"},
      {"SOUTH, ip 10.1.2.3", ClusterRow::kRemote, "10.1.2.3"},  // from the first digit on
      {"NORTH,10.1.2.3", ClusterRow::kLocal, ""},
      {",10.1.2.3", ClusterRow::kLocal, ""},
      {"", ClusterRow::kLocal, ""},
      {"SOUTH,", ClusterRow::kUnusable, ""},
      {"SOUTH,host", ClusterRow::kUnusable, ""},
      {"SOUTH", ClusterRow::kUnusable, ""},
      {"SOUTH,10.1.2", ClusterRow::kUnusable, ""},
      {"SOUTH,10.0.0.5", ClusterRow::kOwnAddress, ""},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that a result other than kRemote must empty the address, not just leave
    // it alone.
    std::string address = "left over";
    EXPECT_EQ(CheckClusterRow(naming, c.params, &address), c.expected) << c.params;
    EXPECT_EQ(address, c.address) << c.params;
  }
  // Name and own addresses stay set, so the flag alone turns the first case's remote row into a
  // local one.
  naming.enabled = false;
  std::string address;
  EXPECT_EQ(CheckClusterRow(naming, "SOUTH,10.1.2.3", &address), ClusterRow::kLocal);
}

}  // namespace
