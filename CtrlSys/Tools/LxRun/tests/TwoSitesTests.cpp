// Two sites' controllers on one host (root only), each run command in a network namespace of its
// own, both running the same program files: the second site's program folder leads to the
// first's, as the run command makes it for any site it is started on. Takes on both are made,
// before and after the time in which a controller that took the other's programs for its own
// would have called them rogue and killed them; neither controller kills, nor reports, a program
// of the other.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ControllerSite.h"
#include "DistributorTakes.h"
#include "Platform/Sys/ChildProcess.h"
#include "RunCommandFixture.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lx::run::testing::ReadWholeFile;
using Clock = std::chrono::steady_clock;

// The LX_INSTALL_ROOT the process was started with ("" when none or unreadable).
std::string InstallRootOf(int pid) {
  std::ifstream environ("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string prefix = "LX_INSTALL_ROOT=";
  for (std::string entry; std::getline(environ, entry, '\0');) {
    if (entry.starts_with(prefix)) return entry.substr(prefix.size());
  }
  return "";
}

// A take on the video level through the client protocol of the controller in network namespace
// `ns`, and the source read back: the take's statuses and the source (0 when unread).
struct TakeResult {
  std::vector<LxStatus> statuses;
  std::int32_t source = 0;
};
TakeResult TakeIn(const std::string& ns, std::int32_t dst, std::int32_t src) {
  TakeResult result;
  std::thread([&] {
    if (!lx::testing::EnterNamedNetworkNamespace(ns)) return;
    CEECPProtocolClient client(0x7F000001u, lx::run::kClientProtocolPort);
    LxDevTakeData2 take{};
    take.lDstVLID = lx::run::testing::kVideo;
    take.lSrcDevID = src;
    take.lSrcVLID = lx::run::testing::kVideo;
    LxStatus status = sLxFailed;
    if (client.TakeByMode(lx::run::testing::kOperator, dst, lxbFalse, {take}, &result.statuses, &status) != S_OK) {
      result.statuses.clear();
      return;
    }
    for (const auto end = Clock::now() + 10s; result.source != src && Clock::now() < end; std::this_thread::sleep_for(50ms)) {
      std::vector<LxDevDstXPTInfo> xpt;
      if (client.GetXPTForDsts({{dst, lx::run::testing::kVideo}}, &xpt, &status) == S_OK && xpt.size() == 1) {
        result.source = xpt[0].lSrcDevID;
      }
    }
  }).join();
  return result;
}

class TwoSites : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
    m_net = std::make_unique<lx::testing::TwoControllerNetwork>();
    if (!m_net->Ok()) GTEST_SKIP() << "could not build the namespaces (ip netns)";
    std::string pattern = (fs::temp_directory_path() / "lxsites.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    // The first site gets the programs; the run command links the second site's folder to them.
    lx::run::ControllerSite first = lx::run::ControllerSite::At(Site(1).string(), LX_PROGRAM_FOLDER);
    std::string error;
    bool built = false;
    ASSERT_TRUE(first.Ensure(&built, &error)) << error;
    ASSERT_TRUE(first.LinkOwnPrograms({"LxRun"}, &error)) << error;
    m_programs = first.binDir;
  }
  void TearDown() override {
    for (auto& run : m_runs) {
      if (run) run->Stop(SIGINT, lx::run::kSupervisorStopLimit);
      run.reset();
    }
    m_net.reset();
    if (!m_dir.empty() && !HasFailure()) lx::run::testing::RemoveFolderOnceItsProgramsEnded(m_dir);
  }

  fs::path Site(int s) const { return fs::path(m_dir) / ("site" + std::to_string(s)); }
  std::string InstallRoot(int s) const { return lx::run::ControllerSite::At(Site(s).string(), m_programs).installRoot; }
  fs::path Output(int s) const { return fs::path(m_dir) / ("run" + std::to_string(s) + ".out"); }
  std::string MasterLog(int s) const {
    return ReadWholeFile(lx::run::ControllerSite::At(Site(s).string(), m_programs).LogPath("LxMasterCO.log"));
  }

  void Start(int s) {
    std::string error;
    m_runs[s - 1] = lx::ChildProcess::Start(
        "/usr/sbin/ip", {"netns", "exec", m_net->Namespace(s), m_programs + "/LxRun", Site(s).string()}, &error,
        Output(s).string());
    ASSERT_TRUE(m_runs[s - 1]) << error;
  }

  void WaitForLine(int s, const std::string& text) {
    const auto end = Clock::now() + 150s;
    while (ReadWholeFile(Output(s)).find(text) == std::string::npos) {
      ASSERT_FALSE(m_runs[s - 1]->WaitFor(100ms)) << "run " << s << " ended:\n" << ReadWholeFile(Output(s));
      ASSERT_LT(Clock::now(), end) << "no \"" << text << "\" from run " << s << ":\n" << ReadWholeFile(Output(s));
    }
  }

  // Every pid the run announced is a process of its own site.
  void ExpectOnlyOwnPidsAnnounced(int s) {
    const std::string output = ReadWholeFile(Output(s));
    const std::regex announced(R"((\S+) running \(pid (\d+)\))");
    int seen = 0;
    for (std::sregex_iterator it(output.begin(), output.end(), announced), end; it != end; ++it, ++seen) {
      const int pid = std::stoi((*it)[2]);
      if (::kill(pid, 0) != 0) continue;  // a bus-started server that ended since
      EXPECT_EQ(InstallRootOf(pid), InstallRoot(s)) << "run " << s << " announced " << (*it)[1] << " pid " << pid;
    }
    EXPECT_GT(seen, 0) << output;
  }

  std::unique_ptr<lx::testing::TwoControllerNetwork> m_net;
  std::string m_dir;
  std::string m_programs;
  std::unique_ptr<lx::ChildProcess> m_runs[2];
};

TEST_F(TwoSites, BothTakeAndNeitherKillsNorReportsTheOthersPrograms) {
  ASSERT_NO_FATAL_FAILURE(Start(1));
  ASSERT_NO_FATAL_FAILURE(Start(2));
  for (int s : {1, 2}) {
    ASSERT_NO_FATAL_FAILURE(WaitForLine(s, "] Ready."));
    ASSERT_NO_FATAL_FAILURE(WaitForLine(s, "client protocol served on port " + std::to_string(lx::run::kClientProtocolPort)));
  }
  ASSERT_TRUE(fs::equivalent(InstallRoot(2) + "/bin", m_programs)) << "the sites do not share their programs";
  const std::size_t outputAtReady[] = {ReadWholeFile(Output(1)).size(), ReadWholeFile(Output(2)).size()};
  struct Take {
    int site;
    std::int32_t dst, src;
  };
  const Take first[] = {{1, 40, 9}, {2, 40, 5}}, second[] = {{1, 41, 3}, {2, 41, 7}};
  for (const Take& take : first) {
    const TakeResult result = TakeIn(m_net->Namespace(take.site), take.dst, take.src);
    EXPECT_EQ(result.statuses, std::vector<LxStatus>{sLxSuccess}) << "site " << take.site;
    EXPECT_EQ(result.source, take.src) << "site " << take.site;
  }
  // A master checks its components every few seconds: a foreign one would be killed by now.
  std::this_thread::sleep_for(40s);
  for (const Take& take : second) {
    const TakeResult result = TakeIn(m_net->Namespace(take.site), take.dst, take.src);
    EXPECT_EQ(result.statuses, std::vector<LxStatus>{sLxSuccess}) << "site " << take.site;
    EXPECT_EQ(result.source, take.src) << "site " << take.site;
  }
  for (int s : {1, 2}) {
    SCOPED_TRACE("site " + std::to_string(s));
    const std::string log = MasterLog(s);
    EXPECT_EQ(log.find("Rogue"), std::string::npos) << log;
    const std::string since = ReadWholeFile(Output(s)).substr(outputAtReady[s - 1]);
    for (const char* program : {"LxRtrServerCO", "LxDistributorCO"}) {
      EXPECT_EQ(since.find(std::string(program) + " has ended"), std::string::npos) << since;
    }
    ExpectOnlyOwnPidsAnnounced(s);
  }
}

}  // namespace
