// The system-status decoder on answers built as the distributor builds them, and what the
// subagent makes of them: the panel error table and its notifications across polls, and each
// router's link state and health.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "Frame/Health.h"
#include "LxCtrlSysSubagent/ControlSystemModel.h"
#include "LxCtrlSysSubagent/SystemStatus.h"
#include "Utilities/EECP/EECPWire.h"

namespace lx::snmp::ctrlsys {
namespace {

using Fields = std::vector<std::uint8_t>;
using lx::eecp::Writer;

// The count is written apart from the records, so a test can claim 1000 records and supply one.
Fields Answer(std::uint32_t count, const std::function<void(Writer&)>& records) {
  Fields out;
  Writer w(out);
  w.Word(count);
  records(w);
  return out;
}

// Writes the type word first, as DecodeSystemStatus takes it before ReadPanel; the rest must match
// ReadPanel field for field.
void Panel(Writer& w, std::uint32_t address, std::uint32_t model, const std::string& ip, const std::string& name) {
  w.Word(kPanelList);
  w.Word(address);
  w.Word(model);
  for (const std::string& text : {ip, name, std::string("cfg/p.xml"), std::string("BOOT-1"), std::string("APP-2")})
    w.CountedWide(text);
}

void Error(Writer& w, std::uint32_t code, std::uint32_t address, const std::string& ip) {
  w.Word(kPanelNetworkErrors);
  w.Word(code);
  w.Word(address);
  w.CountedWide(ip);
}

// Each pair in points is {active, online} of one control point, and the number of pairs becomes
// the control-point count. The router flag is fixed at 0 and the active word at 1, so only online
// varies at router level.
void Router(Writer& w, std::uint32_t id, const std::string& name, bool online, std::vector<std::pair<bool, bool>> points) {
  w.Word(kRouterStatus);
  w.Word(id);
  w.CountedWide(name);
  w.Word(0);
  w.Word(1);
  w.Word(online ? 1 : 0);
  w.Word(static_cast<std::uint32_t>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) {
    // ReadControlPoint drops this word; position alone decides between primary and secondary.
    w.Word(i == 0 ? 1 : 0);
    w.Word(points[i].first ? 1 : 0);
    w.Word(points[i].second ? 1 : 0);
    w.CountedWide("Controller 1");
  }
}

TEST(SystemStatusDecode, ReadsEveryRecordKindAndRefusesWhatDoesNotFit) {
  std::string problem;
  const Fields panels = Answer(2, [](Writer& w) {
    Panel(w, 7, 12, "10.1.1.7", "CP7");
    Panel(w, 8, 0, "", "");
  });
  auto decoded = DecodeSystemStatus(panels, kPanelList, problem);
  ASSERT_TRUE(decoded) << problem;
  ASSERT_EQ(decoded->panels.size(), 2u);
  EXPECT_EQ(decoded->panels[0].ipAddress, 0x0A010107u);
  EXPECT_EQ(decoded->panels[0].name, "CP7");
  EXPECT_EQ(decoded->panels[0].appPartNumber, "APP-2");
  EXPECT_EQ(decoded->panels[1].ipAddress, 0u);  // an empty text counts nothing; the next field follows

  const Fields routers = Answer(2, [](Writer& w) {
    Router(w, 1, "Virtual", true, {{true, true}});
    Router(w, 2, "Ethernet", true, {{true, true}, {false, false}});
  });
  decoded = DecodeSystemStatus(routers, kRouterStatus, problem);
  ASSERT_TRUE(decoded) << problem;
  ASSERT_EQ(decoded->routers.size(), 2u);
  EXPECT_FALSE(decoded->routers[0].secondary.configured);
  EXPECT_EQ(decoded->routers[1].name, "Ethernet");
  // {false, false} still gives a configured point: presence in the record sets the flag, not the
  // point's state.
  EXPECT_TRUE(decoded->routers[1].secondary.configured);
  EXPECT_FALSE(decoded->routers[1].secondary.online);

  // A count of 0 is a valid answer with empty lists, unlike the missing count refused below.
  EXPECT_TRUE(DecodeSystemStatus(Answer(0, [](Writer&) {}), kPanelNetworkErrors, problem));

  const Fields error = Answer(1, [](Writer& w) { Error(w, 3, 9, "10.1.1.9"); });
  Fields cut = routers;
  // The count still says 2, so the first router decodes whole and the second runs out of bytes in
  // its last text; the result must be nothing, not one router.
  cut.resize(cut.size() - 3);
  struct Case {
    const char* what;
    Fields fields;
    StatusType type;
  };
  const Case refused[] = {
      {"no count", {}, kPanelList},
      {"a count the bytes cannot hold", Answer(1000, [](Writer& w) { Error(w, 3, 9, "10.1.1.9"); }), kPanelNetworkErrors},
      {"the last record cut short", cut, kRouterStatus},
      {"a record of a type not asked for", error, kPanelList},
  };
  for (const Case& c : refused) EXPECT_FALSE(DecodeSystemStatus(c.fields, c.type, problem)) << c.what;
}

PanelRecord ListedPanel(std::uint32_t ip, std::uint32_t address, std::uint32_t model = 12) {
  return {address, model, ip, "CP" + std::to_string(address), "", "", ""};
}

TEST(PanelMonitor, ReportsPanelsOnLineAndErrorsOncePerChange) {
  PanelMonitor monitor;
  // Two panels appear: one on line each; a repeat of the same answer reports nothing.
  auto events = monitor.Update({ListedPanel(1, 11), ListedPanel(2, 12, 0)}, {}, "Controller 1");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].description, "On Line");
  EXPECT_EQ(events[0].severity, 1);
  // Index 0 means the panel has no error row; the rows themselves count from 1.
  EXPECT_EQ(events[0].index, 0u);
  EXPECT_EQ(events[1].model, "Unknown Panel Type");
  EXPECT_TRUE(monitor.Update({ListedPanel(1, 11), ListedPanel(2, 12, 0)}, {}, "Controller 1").empty());

  // Panel 2 is dropped: its error row keeps its name and model; two errors for one address
  // give one row; an error for an unlisted address has no panel data.
  events = monitor.Update({ListedPanel(1, 11)}, {{3, 12, 2}, {0, 12, 2}, {4, 11, 1}, {9, 13, 3}}, "Controller 1");
  // Each error is {code, panel address, IP}. Four go in and three rows come out, as the two for IP
  // 2 share one. That row holds code 3, the first of them, which is why leaving code 0 out of the
  // next poll reports nothing.
  ASSERT_EQ(monitor.ErrorRows().size(), 3u);
  // Counts the listed panels, not the error rows: only panel 11 is in this list.
  EXPECT_EQ(monitor.ConnectedPanels(), 1u);
  const auto& rows = monitor.ErrorRows();
  EXPECT_EQ(rows[0].description, "Dropped Panel");
  EXPECT_EQ(rows[0].severity, 5);
  EXPECT_EQ(rows[0].model, "Unknown");
  EXPECT_EQ(rows[1].description, "Panel On Secondary");
  EXPECT_EQ(rows[1].severity, 2);
  EXPECT_EQ(rows[1].mnemonic, "CP11");
  EXPECT_EQ(rows[1].index, 2u);
  EXPECT_EQ(rows[2].description, "Unknown Error");
  EXPECT_EQ(events.size(), 3u);

  // The same errors again send nothing; a changed code sends one; panel 2 back on line sends
  // its on-line record with its error row's index.
  EXPECT_TRUE(monitor.Update({ListedPanel(1, 11)}, {{3, 12, 2}, {4, 11, 1}, {9, 13, 3}}, "Controller 1").empty());
  events = monitor.Update({ListedPanel(1, 11), ListedPanel(2, 12)}, {{3, 12, 2}, {5, 11, 1}, {9, 13, 3}}, "Controller 1");
  // Panel 12's error 3 is still in the answer, yet its return to the list is reported; panel 11
  // gives the second event as its code goes from 4 to 5, and panel 13 stays silent.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].description, "On Line");
  EXPECT_EQ(events[0].index, 1u);
  EXPECT_EQ(events[1].description, "Server Comm Error");
}

TEST(PanelRows, ServeEveryColumnOfEachErrorRow) {
  PanelMonitor monitor;
  monitor.Update({}, {{3, 12, 0x0A000002}}, "Controller 2");
  MibRows rows;
  AddPanelRows(rows, monitor);
  // Below this entry the OID continues with the column, then the row number, so {7, 1} is column 7
  // of the first row. at() throws for a missing cell, which also fails the test.
  const Oid row1 = Append(kPanelGroup, {3, 1});
  EXPECT_EQ(rows.at(Append(row1, {2, 1})), MibValue::String("Controller 2"));
  EXPECT_EQ(rows.at(Append(row1, {7, 1})), MibValue::IpAddress(0x0A000002));
  EXPECT_EQ(rows.at(Append(row1, {10, 1})), MibValue::Integer(5));
  // No panel is listed here, so this 1 cannot be the connected count; it comes from the single
  // error row.
  EXPECT_EQ(rows.at(Append(kPanelGroup, {1, 3, 0})), MibValue::Gauge(1));
}

TEST(RouterView, LinkStateAndHealthFollowTheRouterAndItsControlPoints) {
  const ControlPoint up{true, true, true}, down{true, false, false}, none{};
  struct Case {
    const char* what;
    bool online;
    ControlPoint primary, secondary;
    std::int32_t linkState, health;
  };
  // controlPoints stays 0 in all of these records, so the outcome rests on the online flag and the
  // two points themselves. The off-line router gets link state 0, the same as one with both points
  // up, and only health 5 against 1 tells them apart.
  const Case cases[] = {
      {"both points on line", true, up, up, 0, 1},
      {"one point", true, up, none, 0, 1},
      {"secondary down", true, up, down, 2, 2},
      {"primary down", true, down, up, 2, 2},
      {"no control points", true, none, none, 4, 2},
      {"router off line", false, up, up, 0, 5},
  };
  for (const Case& c : cases) {
    RouterRecord record;
    record.online = c.online;
    record.primary = c.primary;
    record.secondary = c.secondary;
    const RouterView view = ViewOf(record, ControllerIdentity{1, false, ""});
    EXPECT_EQ(view.linkState, c.linkState) << c.what;
    EXPECT_EQ(view.health, c.health) << c.what;
  }
}

TEST(RouterView, AConfiguredRouterTheAnswerLacksIsAnOffLineRowOfIdZero) {
  RouterRecord served;
  served.id = 7;
  served.name = "VIDEO";
  served.online = true;
  const ControllerIdentity identity{1, false, ""};
  struct Case {
    std::optional<std::uint32_t> configured;
    std::size_t rows;
  };
  // Two routers are served: a configured 3 adds one row, while 1 removes none and an unknown count
  // adds none.
  for (const Case& c : {Case{3, 3}, Case{1, 2}, Case{std::nullopt, 2}}) {
    EXPECT_EQ(RouterViews({served, served}, c.configured, {}, identity).size(), c.rows);
  }
  const std::vector<RouterView> views = RouterViews({served, served}, 3, {}, identity);
  MibRows rows;
  AddRouterRows(rows, views);
  const Oid row = Append(kRouterGroup, {3, 1});
  EXPECT_EQ(rows.at(Append(row, {3, 1})), MibValue::Gauge(7));
  EXPECT_EQ(rows.at(Append(row, {3, 3})), MibValue::Gauge(0));
  EXPECT_EQ(rows.at(Append(row, {4, 3})), MibValue::Integer(2));
  EXPECT_EQ(rows.at(Append(row, {8, 3})), MibValue::Integer(2));
  EXPECT_EQ(rows.at(Append(row, {9, 3})), MibValue::Integer(5));
  // The notification names the protocol as the table does.
  const auto bindings = RouterBindings(views[0], 1);
  const auto protocol = std::find_if(bindings.begin(), bindings.end(),
                                     [&](const auto& binding) { return binding.first == Append(row, {7, 1}); });
  ASSERT_NE(protocol, bindings.end());
  EXPECT_EQ(protocol->second, MibValue::String("Unknown protocol"));
  EXPECT_EQ(rows.at(Append(row, {7, 1})), protocol->second);
  EXPECT_EQ(NotificationFor(views[2].health, 2), Severity::kCritical) << "under the default threshold";
}

// The database lists VIDEO (7), AUDIO (8) and DATA (9); the router server answers for AUDIO alone.
TEST(RouterView, ALostRouterRowAndItsNotificationNameTheRouter) {
  RouterRecord audio;
  audio.id = 8;
  audio.name = "AUDIO";
  audio.online = true;
  const std::vector<ConfiguredRouter> listed = {{7, "VIDEO"}, {8, "AUDIO"}, {9, "DATA"}};
  const std::vector<RouterView> views = RouterViews({audio}, 3, listed, ControllerIdentity{1, false, ""});
  ASSERT_EQ(views.size(), 3u);
  // Served routers come first, then the lost ones in the database's order, so AUDIO moves ahead of
  // VIDEO although it is listed second.
  const char* names[] = {"AUDIO", "VIDEO", "DATA"};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const auto bindings = RouterBindings(views[i], i + 1);
    // Views count from 0 and table rows from 1, so views[0] is bound as column 2 of row 1.
    EXPECT_EQ(bindings.at(0).first, Append(kRouterGroup, {3, 1, 2, i + 1})) << i;
    EXPECT_EQ(bindings.at(0).second, MibValue::String(names[i])) << i;
  }
  EXPECT_EQ(views[1].health, 5);
  // The lost VIDEO keeps id 0, not its database id 7; the name is what identifies it.
  EXPECT_EQ(views[1].id, 0u);
}

TEST(RouterView, ActiveOnPrimaryByControllerNumber) {
  RouterRecord record;
  record.online = true;
  record.active = true;
  EXPECT_TRUE(ViewOf(record, ControllerIdentity{1, false, ""}).activeOnPrimary);
  EXPECT_FALSE(ViewOf(record, ControllerIdentity{2, false, ""}).activeOnPrimary);
  record.active = false;
  // On line but not active on controller 2 means that the other controller, the primary, has it.
  EXPECT_TRUE(ViewOf(record, ControllerIdentity{2, true, ""}).activeOnPrimary);
  record.online = false;
  EXPECT_FALSE(ViewOf(record, ControllerIdentity{1, true, ""}).activeOnPrimary);
}

}  // namespace
}  // namespace lx::snmp::ctrlsys
