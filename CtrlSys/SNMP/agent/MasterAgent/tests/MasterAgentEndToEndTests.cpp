// The master agent as a process, checked with the SNMP command-line tools: its users are made
// once and found in the store after a restart, the community table shows the communities only
// to readers with privacy, and its own tables take rows up to their limits.
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "Frame/testutils/AgentTestTools.h"

namespace lx::snmp {
namespace {

using testing::AgentSite;

constexpr const char* kCommunityTable = ".1.3.6.1.6.3.18.1.1";

// An index of text as the tables put it: its length, then its bytes.
std::string TextIndex(const std::string& text) {
  std::string index = "." + std::to_string(text.size());
  for (unsigned char c : text) index += "." + std::to_string(c);
  return index;
}

// The same text as an implied index: its bytes only.
std::string ImpliedIndex(const std::string& text) { return TextIndex(text).substr(TextIndex(text).find('.', 1)); }

std::size_t Lines(const std::string& walk, const std::string& prefix) {
  std::istringstream lines(walk);
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line);) count += line.starts_with(prefix + ".") ? 1 : 0;
  return count;
}

class MasterAgentEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    site.WriteSettings();
    master = site.Start("LxSNMPMasterAgent");
    ASSERT_TRUE(master);
    ASSERT_TRUE(Serves());
  }
  void TearDown() override {
    if (HasFailure()) site.PrintOutputs();
  }
  bool Serves() {
    return testing::WaitUntil([&] { return !site.Get(site.V3(), ".1.3.6.1.2.1.1.1.0").empty(); });
  }

  AgentSite site;
  std::unique_ptr<ChildProcess> master;
};

TEST_F(MasterAgentEndToEnd, UsersAreMadeOnceAndFoundInTheStoreAfterARestart) {
  const char* users[] = {"unsecureUser", "MD5_Admin", "MD5DES_Admin", "MD5_User", "MD5DES_User"};
  for (const char* user : users) {
    EXPECT_NE(site.Output("LxSNMPMasterAgent").find(std::string("Added USM user entry for ") + user), std::string::npos);
  }
  master->Stop(SIGTERM);
  master = site.Start("LxSNMPMasterAgent");
  ASSERT_TRUE(Serves()) << "the stored user answers";
  const std::string output = site.Output("LxSNMPMasterAgent");
  for (const char* user : users) {
    EXPECT_NE(output.find(std::string("Found USM user entry for ") + user), std::string::npos) << user;
  }
  EXPECT_EQ(testing::ReadWholeFile(site.Store() / "LxSNMPMasterAgent.conf").find("KT7WQZ_GLorbetVestaMank"), std::string::npos)
      << "the store keeps keys, never pass phrases";
}

TEST_F(MasterAgentEndToEnd, CommunityTableShowsTheCommunitiesOnlyWithPrivacy) {
  const std::string walk = site.Walk(site.V3(), kCommunityTable);
  for (const char* community : {"tarnwig", "grovak"}) {
    const std::string row = TextIndex(community);
    for (const std::string& line : {".2" + row + " = STRING: \"" + community + "\"",
                                    ".3" + row + " = STRING: \"" + community + "\"", ".5" + row + " = \"\"",
                                    ".6" + row + " = STRING: \"access\"", ".7" + row + " = INTEGER: 3",
                                    ".8" + row + " = INTEGER: 1"}) {
      EXPECT_NE(walk.find(std::string(kCommunityTable) + ".1" + line), std::string::npos) << line << "\n" << walk;
    }
  }
  EXPECT_EQ(Lines(walk, std::string(kCommunityTable) + ".1.2"), 2u) << walk;
  EXPECT_EQ(Lines(site.Walk(site.V2c(), kCommunityTable), kCommunityTable), 0u);
  EXPECT_EQ(Lines(site.Walk({"-v3", "-u", "MD5_Admin", "-l", "authNoPriv", "-a", "MD5", "-A", "KT7_GLorbetVestaMank",
                             site.Target()},
                            kCommunityTable),
                  kCommunityTable),
            0u)
      << "answers without privacy leave the communities out";
  EXPECT_EQ(site.Set(site.V3(), {std::string(kCommunityTable) + ".1.2" + TextIndex("tarnwig"), "s", "other"}), "");
}

TEST_F(MasterAgentEndToEnd, OwnTablesTakeRowsUpToTheirLimits) {
  constexpr const char* kGroupStatus = ".1.3.6.1.6.3.16.1.2.1.5";
  constexpr const char* kParamsStatus = ".1.3.6.1.6.3.12.1.3.1.7";
  struct Case {
    const char* statusColumn;
    std::vector<std::string> (*row)(const std::string& name);  // the objects that create one row
    std::size_t limit;
  };
  const Case cases[] = {
      {kGroupStatus,
       [](const std::string& name) {
         const std::string index = ".3" + TextIndex(name);
         return std::vector<std::string>{".1.3.6.1.6.3.16.1.2.1.3" + index, "s", "rcsView", kGroupStatus + index, "i", "4"};
       },
       30},
      {kParamsStatus,
       [](const std::string& name) { return std::vector<std::string>{kParamsStatus + ImpliedIndex(name), "i", "5"}; },
       50},
  };
  for (const Case& c : cases) {
    const auto rows = [&] { return Lines(site.Walk(site.V3(), c.statusColumn), c.statusColumn); };
    std::size_t next = 0;
    const auto creations = [&](std::size_t count) {
      std::vector<std::string> objects;
      for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::string> row = c.row("t" + std::to_string(next++));
        objects.insert(objects.end(), row.begin(), row.end());
      }
      return objects;
    };
    ASSERT_LT(rows(), c.limit) << c.statusColumn;
    while (rows() + 10 < c.limit) ASSERT_NE(site.Set(site.V3(), creations(10)), "") << c.statusColumn;
    EXPECT_EQ(site.Set(site.V3(), creations(c.limit - rows() + 1)), "") << "one row too many refuses the request";
    ASSERT_NE(site.Set(site.V3(), creations(c.limit - rows())), "") << "up to the limit";
    EXPECT_EQ(rows(), c.limit);
    EXPECT_EQ(site.Set(site.V3(), creations(1)), "") << c.statusColumn << " is full";
    EXPECT_EQ(rows(), c.limit);
  }
}

}  // namespace
}  // namespace lx::snmp
