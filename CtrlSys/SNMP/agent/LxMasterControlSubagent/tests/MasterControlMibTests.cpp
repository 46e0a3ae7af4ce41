// What the master-control MIB makes of the interface's rows and changes: the live columns of
// each row, and which connection change sends which notification with which values.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "LxMasterControlSubagent/MasterControlMib.h"

namespace mib_test {

using lx::snmp::Append;
using lx::snmp::ControllerRow;
using lx::snmp::kMasterControlSubagentOid;
using lx::snmp::MibValue;
using lx::snmp::Oid;

const Oid kEntry = Append(kMasterControlSubagentOid, {1, 3, 1});

ControllerRow Row(std::uint32_t state) {
  ControllerRow row;
  row.index = 7;
  row.address = htonl(0x0A000102);
  row.connectionState = state;
  row.model = "MXPU-HD";
  row.location = "Rack 4";
  return row;
}

TEST(MasterControlMib, EachRowShowsItsModelConnectionAndHealth) {
  const auto cells = lx::snmp::BuildMasterControlRows({Row(1)});
  EXPECT_EQ(cells.size(), 3u) << "the address, location and status are the managers' own columns";
  EXPECT_EQ(cells.at(Append(kEntry, {2, 7})), MibValue::String("MXPU-HD"));
  EXPECT_EQ(cells.at(Append(kEntry, {5, 7})), MibValue::Integer(1));
  EXPECT_EQ(cells.at(Append(kEntry, {6, 7})), MibValue::Integer(5));
}

TEST(MasterControlMib, AConnectionChangeNotifiesUnderTheThreshold) {
  struct Case {
    std::uint32_t state;
    std::int32_t threshold;
    std::optional<std::uint32_t> trap;  // last sub-identifier
  };
  const std::vector<Case> cases = {{1, 1, 1}, {1, 2, std::nullopt}, {5, 2, 3}, {5, 6, std::nullopt}, {5, 5, 3}};
  for (const Case& c : cases) {
    const auto n = lx::snmp::ConnectionNotification(Row(c.state), c.threshold);
    ASSERT_EQ(n.has_value(), c.trap.has_value()) << c.state << " under " << c.threshold;
    if (!n) continue;
    EXPECT_EQ(n->trap, Append(kMasterControlSubagentOid, {2, 0, *c.trap}));
    ASSERT_EQ(n->bindings.size(), 4u);
    EXPECT_EQ(n->bindings[0], std::make_pair(Append(kEntry, {2, 7}), MibValue::String("MXPU-HD")));
    EXPECT_EQ(n->bindings[1], std::make_pair(Append(kEntry, {3, 7}), MibValue::IpAddress(0x0A000102)));
    EXPECT_EQ(n->bindings[2], std::make_pair(Append(kEntry, {4, 7}), MibValue::String("Rack 4")));
    EXPECT_EQ(n->bindings[3], std::make_pair(Append(kEntry, {5, 7}), MibValue::Integer(c.state)));
  }
}

}  // namespace mib_test
