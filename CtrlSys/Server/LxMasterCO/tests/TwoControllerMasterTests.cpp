// Two controllers of a redundant pair, each a whole controller as the run command brings it up
// (the supervisor, the agent, the master, the components) in a network namespace of its own on
// one bridge (root only): the active one carries the virtual address and the standby does not;
// when the active one's master service is stopped, the other takes over the role and the address,
// each controller changes its role once, and the new active one runs the failover salvo once; an
// agent started again keeps its controller's role, and two started at once never both take it.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ControllerProcesses.h"
#include "ControllerSite.h"
#include "Database/DemoSite.h"
#include "Platform/Service/SupervisorServiceControl.h"
#include "Platform/Sys/ChildProcess.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The output of a command line.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

std::string Dword(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "dword:%08x", value);
  return text;
}

class TwoControllerMaster : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
    m_net = std::make_unique<lx::testing::TwoControllerNetwork>();
    if (!m_net->Ok()) GTEST_SKIP() << "could not build the bridge and namespaces (ip netns)";
    std::string pattern = (fs::temp_directory_path() / "lxpair.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    for (int c = 1; c <= 2; ++c) BuildSite(c);
  }
  void TearDown() override {
    for (auto& controller : m_controllers) {
      if (controller) controller->Stop(SIGINT, lx::run::kSupervisorStopLimit);
      controller.reset();
    }
    m_net.reset();
    if (!m_dir.empty() && !HasFailure()) lx::run::testing::RemoveFolderOnceItsProgramsEnded(m_dir);
  }

  fs::path Site(int c) const { return fs::path(m_dir) / ("c" + std::to_string(c)); }
  std::string VirtualAddress() const { return m_net->SubnetAddress(100); }

  // The demo site as controller c of the pair, with the failover salvo of its take-over named.
  void BuildSite(int c) {
    std::string error;
    ASSERT_EQ(lx::demo::BuildDemoSite(Site(c).string(), &error), S_OK) << error;
    const fs::path registry = fs::path(lx::demo::SiteInstallRoot(Site(c).string())) / "etc" / "HKLM.reg";
    std::string text = ReadFile(registry);
    const std::string own = "\"ControllerNumber\"=" + Dword(1);
    ASSERT_NE(text.find(own), std::string::npos);
    const std::string ip1 = "\"Controller1IP\"=\"127.0.0.1\"";
    ASSERT_NE(text.find(ip1), std::string::npos);
    text.replace(text.find(ip1), ip1.size(), "\"Controller1IP\"=\"" + m_net->Address(1) + "\"");
    // The pair's values go beside the controller number, in the control system's own key (other
    // keys follow it in the file).
    text.replace(text.find(own), own.size(),
                 "\"ControllerNumber\"=" + Dword(c) + "\r\n\"Controller2IP\"=\"" + m_net->Address(2) +
                     "\"\r\n\"PartnerControllerNumber\"=" + Dword(3 - c) + "\r\n\"VirtualIP0\"=\"" +
                     VirtualAddress() + "\"\r\n\"StatusMonitorTime\"=" + Dword(50) + "\r\n\"UseAgentLog\"=" + Dword(1));
    std::ofstream(registry, std::ios::binary | std::ios::trunc) << text;
    lx::run::ControllerSite site = lx::run::ControllerSite::At(Site(c).string(), LX_PROGRAM_FOLDER);
    ASSERT_TRUE(site.LinkOwnPrograms({"LxRun"}, &error)) << error;
    const std::string parameter = c == 1 ? "FAILOVER_SALVO_2_TO_1" : "FAILOVER_SALVO_1_TO_2";
    const fs::path database = fs::path(lx::demo::SiteInstallRoot(Site(c).string())) / "db" / "control.db";
    ASSERT_TRUE(lx::testing::RunCommand("sqlite3 '" + database.string() + "' \"UPDATE SysParam SET SysParam_Value='1' "
                                        "WHERE SysParam_Name='" + parameter + "'\""));
  }

  // The decision loop's period of controller c: slower, the partner waits longer before it takes a
  // silent controller's role over.
  void SetStatusMonitorTime(int c, std::uint32_t ms) {
    const fs::path registry = fs::path(lx::demo::SiteInstallRoot(Site(c).string())) / "etc" / "HKLM.reg";
    std::string text = ReadFile(registry);
    const std::string value = "\"StatusMonitorTime\"=" + Dword(50);
    ASSERT_NE(text.find(value), std::string::npos);
    text.replace(text.find(value), value.size(), "\"StatusMonitorTime\"=" + Dword(ms));
    std::ofstream(registry, std::ios::binary | std::ios::trunc) << text;
  }

  void Start(int c) {
    std::string error;
    m_controllers[c - 1] = lx::ChildProcess::Start(
        "/usr/sbin/ip",
        {"netns", "exec", m_net->Namespace(c), lx::demo::SiteInstallRoot(Site(c).string()) + "/bin/LxRun",
         Site(c).string()},
        &error,
        (Site(c) / "run.log").string());
    ASSERT_TRUE(m_controllers[c - 1]) << error;
  }

  bool Carries(int c) const {
    return Output(m_net->Exec(c, "ip -o -4 addr show")).find(VirtualAddress() + "/") != std::string::npos;
  }
  // Stops the master's service through its supervisor, as an operator would.
  lx::ServiceControlResult StopMaster(int c) const {
    return lx::SupervisorServiceControl((Site(c) / "userlocal" / "run").string()).StopService("LxMasterCO");
  }
  lx::ServiceControlResult RestartAgent(int c) const {
    return lx::SupervisorServiceControl((Site(c) / "userlocal" / "run").string()).RestartService("LxAgent");
  }
  std::string MasterLog(int c) const { return ReadFile(Site(c) / "userlocal" / "logs" / "LxMasterCO.log"); }
  std::string AgentLog(int c) const { return ReadFile(Site(c) / "userlocal" / "logs" / "LocalAgent.log"); }

  // The role changes controller c's controller-state service logged from log offset `from` on,
  // "A" for each change to active and "S" for each change to standby.
  std::string RoleChanges(int c, std::size_t from) const {
    const std::string log = AgentLog(c);
    std::string changes;
    for (std::size_t at = log.find("Controller is going ", from); at != std::string::npos;
         at = log.find("Controller is going ", at + 1)) {
      changes += log.compare(at, 26, "Controller is going ACTIVE") == 0 ? "A" : "S";
    }
    return changes;
  }

  // The controller that carries the address while the other does not, once that holds for 3 s.
  int WaitForOneCarrier(std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    int carrier = 0;
    auto since = Clock::now();
    while (Clock::now() < end) {
      const bool one = Carries(1), two = Carries(2);
      const int now = one && !two ? 1 : two && !one ? 2 : 0;
      if (now != carrier) {
        carrier = now;
        since = Clock::now();
      } else if (carrier != 0 && Clock::now() - since >= 3s) {
        return carrier;
      }
      std::this_thread::sleep_for(100ms);
    }
    return 0;
  }

  std::unique_ptr<lx::testing::TwoControllerNetwork> m_net;
  std::string m_dir;
  std::unique_ptr<lx::ChildProcess> m_controllers[2];
};

TEST_F(TwoControllerMaster, TheActiveCarriesTheAddressAndATakeOverMovesItAndRunsTheSalvoOnce) {
  Start(1);
  Start(2);
  const int active = WaitForOneCarrier(60s);
  ASSERT_NE(active, 0) << "no single controller carries " << VirtualAddress();
  const int standby = 3 - active;
  const std::size_t salvosBefore = Count(MasterLog(standby), "Failover salvo 1");
  const std::size_t agentLogBefore[] = {AgentLog(1).size(), AgentLog(2).size()};

  // The active controller's master service is stopped; its agent goes on.
  const auto stopped = Clock::now();
  const lx::ServiceControlResult stop = StopMaster(active);
  ASSERT_TRUE(stop.ok) << stop.error;
  EXPECT_NE(MasterLog(active).find("Shut down."), std::string::npos);
  EXPECT_FALSE(Carries(active)) << "the stopped master left its address up";
  const auto end = Clock::now() + 90s;
  while (!Carries(standby) && Clock::now() < end) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(Carries(standby)) << "controller " << standby << " never took the address over";
  std::printf("controller %d took over after %.1f s\n", standby, std::chrono::duration<double>(Clock::now() - stopped).count());
  std::this_thread::sleep_for(8s);  // a second salvo would come at a later check
  EXPECT_EQ(Count(MasterLog(standby), "Failover salvo 1") - salvosBefore, 1u);
  EXPECT_EQ(RoleChanges(active, agentLogBefore[active - 1]), "S") << "the stopped controller's role changes";
  EXPECT_EQ(RoleChanges(standby, agentLogBefore[standby - 1]), "A") << "the taking-over controller's role changes";
}

// The active controller's agent is started again: it keeps the role it saved, so the address never
// leaves the controller, the partner never takes over and neither changes its role. Then both
// agents are started again at once: the address is never on both, and one carries it after.
TEST_F(TwoControllerMaster, AnAgentStartedAgainKeepsTheRoleAndTwoStartedAtOnceNeverBothTakeIt) {
  // At 500 ms a cycle the partner waits some 9 s before it takes a silent controller's role.
  for (int c = 1; c <= 2; ++c) SetStatusMonitorTime(c, 500);
  Start(1);
  Start(2);
  const int active = WaitForOneCarrier(90s);
  ASSERT_NE(active, 0) << "no single controller carries " << VirtualAddress();
  const int standby = 3 - active;
  const std::size_t agentLogBefore[] = {AgentLog(1).size(), AgentLog(2).size()};

  const lx::ServiceControlResult restart = RestartAgent(active);
  ASSERT_TRUE(restart.ok) << restart.error;
  // Longer than the partner's wait and the components' hold of the last answer (10 s).
  for (const auto end = Clock::now() + 15s; Clock::now() < end; std::this_thread::sleep_for(100ms)) {
    ASSERT_TRUE(Carries(active)) << "controller " << active << " gave its address up after its agent's restart";
    ASSERT_FALSE(Carries(standby)) << "controller " << standby << " took the address over";
  }
  EXPECT_NE(AgentLog(active).find("keeping the saved role", agentLogBefore[active - 1]), std::string::npos);
  EXPECT_EQ(RoleChanges(standby, agentLogBefore[standby - 1]), "") << "the partner's role changes";

  std::thread other([&] { RestartAgent(standby); });
  const lx::ServiceControlResult both = RestartAgent(active);
  other.join();
  ASSERT_TRUE(both.ok) << both.error;
  for (const auto end = Clock::now() + 30s; Clock::now() < end; std::this_thread::sleep_for(100ms)) {
    ASSERT_FALSE(Carries(1) && Carries(2)) << "both controllers carry the address";
  }
  EXPECT_NE(WaitForOneCarrier(60s), 0) << "no single controller carries the address after both agents' restart";
}

}  // namespace
