// A controller whose catalog configures no router for it, as every new installation is: the
// router server's start fails ("No valid router control points"), and the master starts it again
// only after growing pauses and tells of the failures once, and says once why the components
// that may not start yet wait, so that neither the starts nor the logs grow with the master's
// rounds, from the start on. Runs the supervisor with the agent and
// the master on a demo site without its router controls, in a network namespace of the test's
// own (root only).
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ControllerProcesses.h"
#include "ControllerSite.h"
#include "Platform/Bus/PrivateBus.h"
#include "SiteCatalog.h"
#include "TestControllerSite.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// The lines of the files together.
std::size_t TotalLines(const std::vector<std::string>& files) {
  std::size_t lines = 0;
  for (const std::string& file : files) lines += Count(ReadWholeFile(file), "\n");
  return lines;
}

// The sizes of the files together (a missing one counts 0).
std::uintmax_t TotalSize(const std::vector<std::string>& files) {
  std::uintmax_t size = 0;
  for (const std::string& file : files) {
    std::error_code ec;
    const std::uintmax_t one = fs::file_size(file, ec);
    if (!ec) size += one;
  }
  return size;
}

class NoRoutersController : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(lx::run::testing::MakeTestControllerSite("lxnorouters", {}, &m_dir, &m_site));
    if (IsSkipped()) return;
    std::string error;
    ASSERT_EQ(lx::run::testing::ChangeSiteCatalog("DELETE FROM RouterControl", &error), S_OK) << error;
    // At the verbose debug level, the installed controller's (its catalog has no Host row to name
    // another), where what the master's rounds tell each time would show.
    ASSERT_EQ(lx::run::testing::ChangeSiteCatalog("UPDATE Host SET Host_LocalLogMode = 7", &error), S_OK) << error;
    m_bus = lx::bus::PrivateBus::Start(m_site.runDir, m_site.BusServicesDir(), &error);
    ASSERT_TRUE(m_bus) << error;
    ::setenv("LX_BUS_ADDRESS", m_bus->Address().c_str(), 1);
    ASSERT_TRUE(m_site.RegisterSystem(&error)) << error;
    m_supervisor = m_site.StartSupervisor(&error);
    ASSERT_TRUE(m_supervisor) << error;
  }

  void TearDown() override {
    if (m_supervisor) {
      EXPECT_EQ(m_supervisor->Stop(SIGINT, lx::run::kSupervisorStopLimit), 0) << "the stop was not clean";
    }
    m_supervisor.reset();
    m_bus.reset();
    if (!m_dir.empty() && !HasFailure()) lx::run::testing::RemoveFolderOnceItsProgramsEnded(m_dir);
  }

  std::string m_dir;
  lx::run::ControllerSite m_site;
  std::unique_ptr<lx::bus::PrivateBus> m_bus;
  std::unique_ptr<lx::ChildProcess> m_supervisor;
};

TEST_F(NoRoutersController, StartsTheFailingRouterServerAgainAfterGrowingPausesAndTellsItOnce) {
  const std::string routerServerLog = m_site.LogPath("RtrServer.log");
  const std::string masterLog = m_site.LogPath("LxMasterCO.log");
  // What the tries write: the master's lines and the router server's own.
  const std::vector<std::string> logs{routerServerLog, masterLog};
  // From the start, when the rounds come every 5 ms until the start order is through.
  std::this_thread::sleep_for(30s);
  const std::uintmax_t logsAtHalf = TotalSize(logs);
  const std::size_t linesAtHalf = TotalLines(logs);
  std::this_thread::sleep_for(30s);
  const std::uintmax_t logsInAMinute = TotalSize(logs);
  const std::uintmax_t logsGrowth = logsInAMinute - logsAtHalf;
  const std::size_t linesInAMinute = TotalLines(logs);
  const std::size_t linesGrowth = linesInAMinute - linesAtHalf;

  // Tries at about 0, 1, 3, 7, 15 and 31 s; a try at every round made hundreds.
  const std::size_t starts = Count(ReadWholeFile(routerServerLog), "Started initialization of router server.");
  std::printf("router server initialised %zu times in a minute; the logs grew %ju bytes (%zu lines), %ju (%zu lines) in "
              "its second half\n",
              starts, logsInAMinute, linesInAMinute, logsGrowth, linesGrowth);
  EXPECT_GE(starts, 3u) << "the failing start was not tried again";
  EXPECT_LE(starts, 8u);
  const std::string master = ReadWholeFile(masterLog);
  EXPECT_EQ(Count(master, "the pause doubling while it fails"), 1u) << master;
  // The start-up's lines and a few tries, some 30 lines each at this level; two tries at most in
  // the second half. A line at every round made megabytes: four lines a round for the
  // components that may not start yet, and the trace of the master's own data at each.
  EXPECT_LT(linesInAMinute, 480u) << "the logs grow with the rounds";
  EXPECT_LT(linesGrowth, 100u) << "the logs grow with the rounds";
  EXPECT_LT(logsInAMinute, 48u * 1024) << "the logs grow with the rounds";
  EXPECT_LT(logsGrowth, 8u * 1024) << "the logs grow with the tries";
}

}  // namespace
