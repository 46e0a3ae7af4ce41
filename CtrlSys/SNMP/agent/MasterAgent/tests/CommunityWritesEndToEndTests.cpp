// The communities' writes, through the master agent and its three subagents as processes, checked
// with the SNMP command-line tools: the write community sets, over SNMPv1 and SNMPv2c, every
// object of the controller's own (the enterprise subtree, the system group) that the agents let
// an administrator set, snmpEnableAuthenTraps and snmpSetSerialNo, and none of the security
// tables'; the second community sets nothing.
// The objects are the agents' own: every instance a walk shows that the administrator may set
// to the value it has.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "Frame/testutils/AgentTestTools.h"

namespace lx::snmp {
namespace {

using testing::AgentSite;
using namespace std::chrono_literals;

constexpr const char* kEnterprise = ".1.3.6.1.4.1.32473";
constexpr const char* kSystemGroup = ".1.3.6.1.2.1.1";
// Targets, notifications, users, access control, communities.
constexpr const char* kSecurityTables[] = {".1.3.6.1.6.3.12", ".1.3.6.1.6.3.13", ".1.3.6.1.6.3.15", ".1.3.6.1.6.3.16",
                                           ".1.3.6.1.6.3.18"};
constexpr const char* kProcessorRow = ".1.3.6.1.4.1.32473.3.3.1.1.3.1";
// snmpEnableAuthenTraps and snmpSetSerialNo: no security table's, and the latter taken by
// setting it to the value it has.
constexpr const char* kSnmpScalars[] = {".1.3.6.1.2.1.11.30.0", ".1.3.6.1.6.3.1.1.6.1.0"};

// One instance and its value, as snmpset takes them.
struct Instance {
  std::string oid, type, value;
};

// The instances of a walk (numeric OIDs, strings in hexadecimal) whose values snmpset can write
// back as they are.
std::vector<Instance> Instances(const std::string& walk) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"INTEGER", "i"}, {"Gauge32", "u"}, {"Hex-STRING", "x"}, {"STRING", "s"}, {"OID", "o"}, {"IpAddress", "a"}};
  std::vector<Instance> instances;
  std::istringstream lines(walk);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find(" = ");
    if (equals == std::string::npos) continue;
    const std::string oid = line.substr(0, equals);
    const std::string rest = line.substr(equals + 3);
    if (rest == "\"\"") {
      instances.push_back({oid, "s", ""});
      continue;
    }
    for (const auto& [shown, type] : kTypes) {
      const std::string prefix = std::string(shown) + ": ";
      if (!rest.starts_with(prefix)) continue;
      std::string value = rest.substr(prefix.size());
      if (std::string(type) == "x") std::erase(value, ' ');
      if (std::string(type) == "s" && value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
      instances.push_back({oid, type, value});
      break;
    }
  }
  return instances;
}

class CommunityWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    site.WriteSettings();
    for (const char* program : {"LxSNMPMasterAgent", "LxSNMPLxRouterSubagent", "LxSNMPCtrlSysSubagent",
                                "LxSNMPMasterControlSubagent"}) {
      agents.push_back(site.Start(program));
      ASSERT_TRUE(agents.back()) << program;
    }
  }
  void TearDown() override {
    if (HasFailure()) site.PrintOutputs();
  }
  // Every instance under `subtree` that the administrator may set to the value it has.
  std::vector<Instance> AdministratorWrites(const std::string& subtree) {
    std::vector<std::string> access = site.V3();
    access.insert(access.begin(), "-Ox");
    std::vector<Instance> writable;
    for (const Instance& i : Instances(site.Walk(access, subtree))) {
      if (site.Set(site.V3(), {i.oid, i.type, i.value}) != "") writable.push_back(i);
    }
    return writable;
  }
  bool Sets(const std::vector<std::string>& access, const Instance& i) {
    return site.Set(access, {i.oid, i.type, i.value}) != "";
  }

  AgentSite site;
  std::vector<std::unique_ptr<ChildProcess>> agents;
};

TEST_F(CommunityWrites, TheWriteCommunitySetsTheControllersOwnObjectsAndNoSecurityTable) {
  // Each subagent's subtree registered; a processor row, so that its columns are written too.
  for (const char* subtree : {".3.1.1", ".3.2.1", ".3.3.1"}) {
    ASSERT_TRUE(testing::WaitUntil(
        [&] { return site.Walk(site.V3(), std::string(kEnterprise) + subtree) != ""; }, 30s))
        << subtree;
  }
  ASSERT_NE(site.Set(site.V3(), {kProcessorRow + std::string(".7.1"), "i", "4", kProcessorRow + std::string(".3.1"), "a",
                                 "0.0.0.0"}),
            "");
  const std::vector<std::string> writers[] = {{"-v1", "-c", "tarnwig", site.Target()}, site.V2c()};
  const std::vector<std::string> reader = {"-v1", "-c", "grovak", site.Target()};

  // Each subagent's subtree (polling periods, thresholds, texts, the processor row) and the system
  // group (sysContact, sysName, sysLocation).
  for (const std::string& subtree : {std::string(kEnterprise) + ".3.1.1", std::string(kEnterprise) + ".3.2.1",
                                    std::string(kEnterprise) + ".3.3.1", std::string(kSystemGroup)}) {
    const std::vector<Instance> granted = AdministratorWrites(subtree);
    EXPECT_FALSE(granted.empty()) << subtree;
    for (const Instance& i : granted) {
      for (const std::vector<std::string>& writer : writers) EXPECT_TRUE(Sets(writer, i)) << writer[0] << " " << i.oid;
      EXPECT_FALSE(Sets(reader, i)) << "the second community reads only: " << i.oid;
    }
  }
  // A new processor row too.
  const std::vector<std::string> creation = {kProcessorRow + std::string(".7.2"), "i", "4",
                                             kProcessorRow + std::string(".3.2"), "a", "0.0.0.0"};
  EXPECT_EQ(site.Set(reader, creation), "");
  EXPECT_NE(site.Set(writers[1], creation), "");
  struct Requester {
    const std::vector<std::string>& access;
    bool writes;
  };
  for (const char* scalar : kSnmpScalars) {
    for (const Requester& r : {Requester{writers[0], true}, Requester{writers[1], true}, Requester{reader, false}}) {
      // Read anew each time: a set of snmpSetSerialNo counts it up.
      const std::vector<Instance> current = Instances(site.Get({"-Oxe", "-v2c", "-c", "tarnwig", site.Target()}, scalar));
      ASSERT_EQ(current.size(), 1u) << scalar;
      EXPECT_EQ(Sets(r.access, current[0]), r.writes) << r.access[0] << " " << r.access[2] << " " << scalar;
    }
  }

  std::size_t closed = 0;
  for (const char* subtree : kSecurityTables) {
    for (const Instance& i : AdministratorWrites(subtree)) {
      ++closed;
      for (const std::vector<std::string>& writer : writers) EXPECT_FALSE(Sets(writer, i)) << writer[0] << " " << i.oid;
    }
  }
  EXPECT_GE(closed, 30u) << "the users', access and target tables";
}

}  // namespace
}  // namespace lx::snmp
