// The master's configuration lines from its settings: who may write, which users and
// communities are usable, where traps go; and the drop of stored target rows at start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MasterAgent/MasterSettings.h"
#include "Platform/Registry/testutils/TempRegistry.h"

namespace lx::snmp {
namespace {

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

bool HasStart(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
}

TEST(MasterSettings, OnlyPrivacyAndTheWriteCommunityWriteByDefault) {
  MasterSettings settings;
  settings.users = DefaultUsmUsers();
  std::vector<std::string> problems;
  std::vector<std::string> lines = MasterConfigLines(settings, problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_TRUE(Has(lines, "access rcsAdminAuthNoPrivGroup \"\" usm auth prefix rcsNoPrivReadView none rcsView"));
  EXPECT_TRUE(Has(lines, "access rcsAdminAuthPrivGroup \"\" usm priv prefix rcsView rcsView rcsView"));
  EXPECT_TRUE(Has(lines, "access v1v2group \"\" v2c noauth exact v2ReadView v1v2WriteView v2NotifyView"));
  EXPECT_TRUE(Has(lines, "access v1PublicGroup \"\" v1 noauth exact v1ReadView none v1NotifyView"));
  EXPECT_TRUE(Has(lines, "access rcsUnsecureGroup \"\" usm noauth prefix rcsRestrictedView none rcsRestrictedView"));
  EXPECT_TRUE(Has(lines, "group v1v2group v1 tarnwig"));
  EXPECT_TRUE(Has(lines, "group v1PublicGroup v1 grovak")) << "the second community reads only";
  EXPECT_FALSE(Has(lines, "group v1v2group v1 grovak"));
  EXPECT_FALSE(Has(lines, "group v1PublicGroup v2c grovak"));
  const auto trap = TrapDestinationOf(settings, problems);
  ASSERT_TRUE(trap);
  EXPECT_TRUE(trap->v1);
  EXPECT_EQ(trap->transport, "udp:127.0.0.1:162");
  EXPECT_EQ(trap->community, "grovak");

  settings.authNoPrivWrite = true;
  lines = MasterConfigLines(settings, problems);
  EXPECT_TRUE(Has(lines, "access rcsAdminAuthNoPrivGroup \"\" usm auth prefix rcsNoPrivReadView rcsView rcsView"));
  EXPECT_TRUE(Has(lines, "access rcsUserAuthNoPrivGroup \"\" usm auth prefix rcsNoPrivReadView rcsRestrictedWriteView rcsView"));
}

TEST(MasterSettings, UnusableUsersAndCommunitiesAreLeftOut) {
  struct Case {
    UsmUser user;
    bool usable;
  };
  const Case cases[] = {
      {{"MD5_Admin", "MD5", "none", "long enough", ""}, true},
      {{"MD5_Admin", "MD5", "none", "short", ""}, false},
      {{"MD5DES_User", "MD5", "DES", "long enough", "x\"quote\""}, false},
      {{"MD5DES_User", "SHA", "none", "long enough", ""}, false},
      {{"two words", "none", "none", "", ""}, false},
      {{"Operator", "MD5", "DES", "long enough", "long enough"}, false},  // no access group has it
  };
  for (const Case& c : cases) {
    MasterSettings settings;
    settings.users = {c.user};
    std::vector<std::string> problems;
    EXPECT_EQ(UsmUserLines(settings, problems).size(), c.usable ? 1u : 0u) << c.user.name << "/" << c.user.authPassPhrase;
    EXPECT_EQ(problems.empty(), c.usable);
  }
  MasterSettings settings;
  settings.v2Community = "has blank";
  settings.trapVersion = "V1";  // only "v1" means SNMPv1
  std::vector<std::string> problems;
  const std::vector<std::string> lines = MasterConfigLines(settings, problems);
  EXPECT_FALSE(HasStart(lines, "com2sec has"));
  EXPECT_FALSE(TrapDestinationOf(settings, problems));  // its community is unusable
  EXPECT_EQ(problems.size(), 2u);
  EXPECT_EQ(UsableCommunities(settings), std::vector<std::string>{"grovak"});
  settings.v2Community = "grovak";
  EXPECT_EQ(UsableCommunities(settings), std::vector<std::string>{"grovak"}) << "one row per community";
}

TEST(MasterSettings, ATooLongCommunityIsKeptInTheRegistryAndNotServed) {
  const lx::testing::TempRegistry registry;
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config]\n";
  struct Case {
    const char* values;
    std::string v2Community;  // what is served; "" for none
    std::size_t problems;
  };
  const Case cases[] = {
      {"", "tarnwig", 0},                                              // missing: the default, written back
      {"\"v2Community\"=\"fifteen-chars-x\"\n", "fifteen-chars-x", 0},  // at the limit
      {"\"v2Community\"=\"sixteen-chars-xy\"\n", "", 1},
      {"\"v2Community\"=\"sixteen-chars-xy\"\n\"version\"=\"v2c-traps-please\"\n", "", 2},
  };
  for (const Case& c : cases) {
    // The case's registry alone: no secrets kept from the one before (a default written back).
    std::filesystem::remove(registry.Dir() / "HKLM.secrets.reg");
    lx::testing::TempRegistry::WriteFile(registry.MachineFile(), "Windows Registry Editor Version 5.00\n\n" + key + c.values);
    std::vector<std::string> problems;
    const MasterSettings settings = ReadMasterSettings(problems);
    EXPECT_EQ(settings.v2Community, c.v2Community) << c.values;
    EXPECT_EQ(problems.size(), c.problems) << c.values;
    // The registry's files: a community lies in that of its secrets once the registry is written.
    const std::filesystem::path secrets = registry.Dir() / "HKLM.secrets.reg";
    const std::string file = lx::testing::TempRegistry::ReadFile(registry.MachineFile()) +
                             (std::filesystem::exists(secrets) ? lx::testing::TempRegistry::ReadFile(secrets) : "");
    if (c.v2Community.empty()) {
      EXPECT_NE(file.find("sixteen-chars-xy"), std::string::npos) << "left as the operator wrote it\n" << file;
      EXPECT_EQ(file.find("tarnwig"), std::string::npos) << file;
      EXPECT_EQ(UsableCommunities(settings), std::vector<std::string>{"grovak"});
      const std::vector<std::string> lines = MasterConfigLines(settings, problems);
      EXPECT_FALSE(HasStart(lines, "group v1v2group v2c"));
      EXPECT_FALSE(HasStart(lines, "com2sec tarnwig"));
    }
  }
  EXPECT_EQ(lx::testing::TempRegistry::ReadFile(registry.MachineFile()).find("\"version\"=\"v1\""), std::string::npos)
      << "a version too long is not replaced either";
}

TEST(MasterSettings, DroppingStoredTargetsKeepsEverythingElse) {
  const lx::testing::TempRegistry folder;  // a private temporary folder
  const std::filesystem::path file = folder.Dir() / "LxSNMPMasterAgent.conf";
  std::ofstream(file) << "engineBoots 3\ntargetAddr 0x0174 .1.3.6.1.6.1.1 0x7f00000100a2 1500 3 \"\" p 3 1\n"
                         "targetParams p 1 1 tarnwig 1 3 1\nusmUser 1 3 0x80 0x4d 0x4d\n";
  ASSERT_TRUE(DropStoredTargets(file.string()));
  std::ifstream in(file);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "engineBoots 3\nusmUser 1 3 0x80 0x4d 0x4d\n");
  std::filesystem::remove(file);
  EXPECT_TRUE(DropStoredTargets(file.string()));  // nothing stored yet
}

}  // namespace
}  // namespace lx::snmp
