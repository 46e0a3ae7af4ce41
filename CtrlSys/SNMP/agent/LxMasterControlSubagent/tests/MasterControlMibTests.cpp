// What the master-control MIB makes of the interface's rows and changes: the live columns of
// each row, and which connection change sends which notification with which values.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "Frame/Poller.h"
#include "Frame/SubagentRuntime.h"
#include "LxMasterControlSubagent/MasterControlInterface.h"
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

TEST(MasterControlMib, TheProcessorTableTakesNoMoreRowsThanTheInterfaceKeepsLinks) {
  lx::snmp::Poller poller;
  lx::snmp::SubagentRuntime runtime({"MibTest", kMasterControlSubagentOid, "test"});
  lx::snmp::MasterControlInterface controllers(50001, [](std::vector<ControllerRow>, lx::snmp::PollReports) {});
  lx::snmp::MasterControlMib mib(poller, runtime, controllers);
  lx::snmp::RowTable& table = *mib.Region().Table();
  const auto create = [&](std::uint32_t index) {
    const std::vector<lx::snmp::SetItem> request{{Append(kEntry, {7, index}), MibValue::Integer(5)}};
    if (table.Check(request, 0) != lx::snmp::SetCheck::kOk) return false;
    table.Apply(request);
    table.Commit();
    return true;
  };
  for (std::uint32_t index = 1; index <= lx::snmp::MasterControlInterface::kMaxControllers; ++index) {
    ASSERT_TRUE(create(index)) << index;
  }
  EXPECT_FALSE(create(lx::snmp::MasterControlInterface::kMaxControllers + 1));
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

TEST(MasterControlMib, AttributesAreNumberedFromOneAndTheirNotificationsNameThoseRows) {
  const Oid attributes = Append(kMasterControlSubagentOid, {1, 4, 1});
  ControllerRow row = Row(1);
  row.attributes = {{260, "Video Reference", "Video Reference OK", 1}, {262, "Fade to Black", "On", 2}};
  const auto cells = lx::snmp::BuildMasterControlRows({row});
  EXPECT_EQ(cells.at(Append(attributes, {2, 7, 1})), MibValue::String("Video Reference"));
  EXPECT_EQ(cells.at(Append(attributes, {3, 7, 2})), MibValue::String("On"));
  EXPECT_EQ(cells.at(Append(attributes, {4, 7, 2})), MibValue::Integer(2));
  EXPECT_FALSE(cells.contains(Append(attributes, {2, 7, 3})));

  struct Case {
    std::uint32_t health;
    std::int32_t threshold;
    std::optional<std::uint32_t> attributeTrap, healthTrap;  // last sub-identifiers
  };
  const Case cases[] = {{1, 1, 7, 4}, {1, 2, std::nullopt, std::nullopt}, {2, 2, 8, 5}, {5, 5, 9, 6},
                        {2, 5, std::nullopt, std::nullopt}, {5, 6, std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    ControllerRow processor = Row(1);
    processor.health = c.health;
    const auto health = lx::snmp::HealthNotification(processor, c.threshold);
    ASSERT_EQ(health.has_value(), c.healthTrap.has_value()) << c.health << " under " << c.threshold;
    if (health) {
      EXPECT_EQ(health->trap, Append(kMasterControlSubagentOid, {2, 0, *c.healthTrap}));
      ASSERT_EQ(health->bindings.size(), 4u);
      EXPECT_EQ(health->bindings[3], std::make_pair(Append(kEntry, {6, 7}), MibValue::Integer(c.health)));
    }
    const lx::snmp::AttributeReport report{Row(1), {1, {262, "Fade to Black", "On", c.health}}};
    const auto attribute = lx::snmp::AttributeNotification(report, c.threshold);
    ASSERT_EQ(attribute.has_value(), c.attributeTrap.has_value()) << c.health << " under " << c.threshold;
    if (!attribute) continue;
    EXPECT_EQ(attribute->trap, Append(kMasterControlSubagentOid, {2, 0, *c.attributeTrap}));
    ASSERT_EQ(attribute->bindings.size(), 6u);
    EXPECT_EQ(attribute->bindings[2], std::make_pair(Append(kEntry, {4, 7}), MibValue::String("Rack 4")));
    EXPECT_EQ(attribute->bindings[3], std::make_pair(Append(attributes, {2, 7, 2}), MibValue::String("Fade to Black")));
    EXPECT_EQ(attribute->bindings[5], std::make_pair(Append(attributes, {4, 7, 2}), MibValue::Integer(c.health)));
  }
}

}  // namespace mib_test
