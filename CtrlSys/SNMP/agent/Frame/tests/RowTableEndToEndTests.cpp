// A table whose rows managers create, through the master agent and AgentX as a manager uses it:
// one request creates and fills a row, a request with one refused object changes nothing,
// writes need a user with write access, the rows outlive a restart of the subagent, and an
// entry of another kind at its store holds neither its start nor its stop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "Frame/testutils/AgentTestTools.h"

namespace lx::snmp {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTable = ".1.3.6.1.4.1.32473.3.99.1.3.1";

std::string Column(int column, int row) { return std::string(kTable) + "." + std::to_string(column) + "." + std::to_string(row); }

class RowTableEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    site.WriteSettings();
    master = site.Start("LxSNMPMasterAgent");
    subagent = site.Start("LxRowTableSubagent");
  }

  void TearDown() override {
    if (HasFailure()) site.PrintOutputs();
  }

  // Whether the program's output holds `text` (it may come a moment after the answer).
  bool OutputHolds(const std::string& program, const std::string& text) {
    return testing::WaitUntil([&] { return site.Output(program).find(text) != std::string::npos; }, 5s);
  }
  std::vector<std::string> V2c() { return site.V2c(); }
  std::vector<std::string> V3() { return site.V3(); }
  std::string Set(std::vector<std::string> access, const std::vector<std::string>& objects) {
    return site.Set(std::move(access), objects);
  }
  std::string Walk() { return site.Walk(V2c(), kTable); }
  // Waits until the subagent has registered (its capabilities show at the master).
  bool WaitUntilServed() {
    return testing::WaitUntil(
        [&] { return site.Walk(V2c(), ".1.3.6.1.2.1.1.9.1.2").find("32473.3.99.1.9") != std::string::npos; }, 10s);
  }

  testing::AgentSite site;
  std::unique_ptr<ChildProcess> master, subagent;
};

TEST_F(RowTableEndToEnd, ManagersCreateFillAndDestroyRowsThatOutliveARestart) {
  ASSERT_TRUE(WaitUntilServed());
  // Read-only access and a request with one refused object create nothing.
  EXPECT_EQ(Set({"-v1", "-c", "grovak", site.Target()}, {Column(7, 4), "i", "4"}), "");
  EXPECT_EQ(Set(V3(), {Column(7, 4), "i", "4", Column(4, 4), "s", "far too long"}), "");
  EXPECT_EQ(Set(V3(), {Column(3, 4), "a", "127.0.0.1"}), "");  // no such row, none created
  EXPECT_EQ(Walk().find(kTable + std::string(".7.4")), std::string::npos);

  ASSERT_NE(Set(V3(), {Column(7, 4), "i", "4", Column(3, 4), "a", "127.0.0.1", Column(4, 4), "s", "MC 1"}), "");
  ASSERT_NE(Set(V3(), {Column(7, 9), "i", "5"}), "");
  const std::string walk = Walk();
  for (const std::string& line : {Column(3, 4) + " = IpAddress: 127.0.0.1", Column(4, 4) + " = STRING: \"MC 1\"",
                                  Column(7, 4) + " = INTEGER: 1", Column(7, 9) + " = INTEGER: 2"}) {
    EXPECT_NE(walk.find(line), std::string::npos) << line << "\n" << walk;
  }
  EXPECT_EQ(Set(V3(), {Column(7, 4), "i", "4"}), "");  // exists already
  EXPECT_TRUE(OutputHolds("LxRowTableSubagent", "row 4 status 1 address 127.0.0.1 label \"MC 1\""));
  ASSERT_NE(Set(V3(), {Column(7, 9), "i", "6"}), "");
  EXPECT_TRUE(OutputHolds("LxRowTableSubagent", "row 9 destroyed"));

  subagent->Stop(SIGTERM);
  subagent = site.Start("LxRowTableSubagent");
  for (int i = 0; i < 100 && Walk().find(Column(3, 4)) == std::string::npos; ++i) std::this_thread::sleep_for(100ms);
  const std::string restored = Walk();
  EXPECT_NE(restored.find(Column(3, 4) + " = IpAddress: 127.0.0.1"), std::string::npos) << restored;
  EXPECT_EQ(restored.find(Column(7, 9)), std::string::npos) << restored;
  EXPECT_TRUE(OutputHolds("LxRowTableSubagent", "row 4 status 1 address 127.0.0.1"));
  const std::string output = site.Output("LxRowTableSubagent");
  EXPECT_EQ(output.find("Stored row ignored"), std::string::npos) << "the store is read once\n" << output;
}

TEST_F(RowTableEndToEnd, AFifoAtTheSubagentsStoreHoldsNeitherItsStartNorItsStop) {
  ASSERT_TRUE(WaitUntilServed());
  subagent->Stop(SIGTERM);
  const std::filesystem::path store = site.Store() / "LxRowTableSubagent.conf";
  std::filesystem::remove(store);
  ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
  subagent = site.Start("LxRowTableSubagent");
  ASSERT_TRUE(subagent);
  EXPECT_TRUE(OutputHolds("LxRowTableSubagent", store.string() + " was a FIFO, not the agent's file"));
  ASSERT_TRUE(WaitUntilServed());
  ASSERT_NE(Set(V3(), {Column(7, 5), "i", "5"}), "");
  const auto stopping = std::chrono::steady_clock::now();
  subagent->Stop(SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 3s) << "the stop waits on nothing";
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(store)));
  EXPECT_NE(testing::ReadWholeFile(store).find("lxRowTableGroup row 5"), std::string::npos) << "the row is stored";
}

}  // namespace
}  // namespace lx::snmp
