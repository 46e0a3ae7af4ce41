// LxRun as a user's run command runs it, on a site folder of the test's own and in a network
// namespace of its own (root only), so that the agent's and the controller-state service's ports
// are its alone: up to "Ready.", the first take through the distributor accepted at once, Ctrl-C
// (SIGINT), nothing left behind; and a second run on the same folder that finds the crosspoint of
// the first (from where an earlier version kept it) and, as soon as it serves clients, takes
// through the client-protocol port as a client program would.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Database/DemoSite.h"
#include "DistributorTakes.h"
#include "Frame/testutils/AgentTestTools.h"
#include "Platform/Sys/Processes.h"
#include "RunCommandFixture.h"
#include "StartupWatch.h"
#include "Utilities/Db/DbSettings.h"
#include "Utilities/Db/LxDbConn.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace {

// The children of `parent` that ended and were not reaped.
std::size_t ZombieChildren(int parent) {
  std::size_t zombies = 0;
  for (const std::int32_t pid : lx::ListProcessIds().value_or(std::vector<std::int32_t>{})) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string state;
    int ppid = 0;
    if (fields >> state >> ppid && ppid == parent && state == "Z") ++zombies;
  }
  return zombies;
}

// The files the controller reads back after a restart: the virtual router's crosspoints and the
// router server's lock and protect states.
constexpr const char* kSavedStateFiles[] = {"XPT-1.dat", "LPRPersist.dat"};

class RunCommand : public lx::run::testing::RunCommandFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"})); }
};

TEST_F(RunCommand, ATakeSwitchesCtrlCLeavesNothingAndTheNextRunFindsTheCrosspointAndServesClients) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::string upToReady = lx::run::testing::ReadWholeFile(Output(1));
  for (const char* router : {"router VIRTUAL (ID 1) is active", "router LXEP (ID 2) is active"})
    EXPECT_LT(upToReady.find(router), upToReady.find("] Ready.")) << upToReady;
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::FirstTakeAndReadBack(40, 9));
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
  // What the controller reads back after a restart is kept in a folder of its own, apart from the
  // logs that clients fetch. Put back where an earlier version kept it, it is still read there
  // once (the second run finds the crosspoint) and moved.
  const std::filesystem::path state = m_site.userLocalRoot + "/state", logs = m_site.logsDir;
  for (const char* file : kSavedStateFiles) {
    ASSERT_TRUE(std::filesystem::exists(state / file)) << file;
    EXPECT_FALSE(std::filesystem::exists(logs / file)) << file;
    std::filesystem::rename(state / file, logs / file);
  }

  ASSERT_NO_FATAL_FAILURE(StartUntilReady(2));
  EXPECT_NE(lx::run::testing::ReadWholeFile(Output(2)).find("Using the demo site in " + m_site.siteDir), std::string::npos);
  EXPECT_NE(lx::run::testing::ReadWholeFile(Output(2)).find("nothing changed since the last run"), std::string::npos)
      << "the second run on the same programs registers nothing again";
  lx::run::testing::ExpectVideoSource(40, 9);

  ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(2));
  {
    CEECPProtocolClient client(0x7F000001u, lx::run::kClientProtocolPort);
    LxDevTakeData2 take{};
    take.lDstVLID = lx::run::testing::kVideo;
    take.lSrcDevID = 7;
    take.lSrcVLID = lx::run::testing::kVideo;
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    ASSERT_EQ(client.TakeByMode(lx::run::testing::kOperator, 41, lxbFalse, {take}, &statuses, &status), S_OK);
    EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
    // A log of the folder is fetched (the smallest, well within a reply); the saved state, moved
    // out of the folder, is not found there.
    std::filesystem::path smallest;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(logs)) {
      if (entry.path().extension() != ".log") continue;
      if (smallest.empty() || entry.file_size() < std::filesystem::file_size(smallest)) smallest = entry.path();
    }
    ASSERT_FALSE(smallest.empty());
    std::vector<std::uint8_t> contents;
    EXPECT_TRUE(client.GetFile("D:\\quorvex\\ardo\\userlocal\\logs\\" + smallest.filename().string(), contents))
        << smallest;
    for (const char* file : kSavedStateFiles) {
      SCOPED_TRACE(file);
      EXPECT_FALSE(client.GetFile(std::string("D:\\quorvex\\ardo\\userlocal\\logs\\") + file, contents));
      EXPECT_TRUE(std::filesystem::exists(state / file));
      EXPECT_FALSE(std::filesystem::exists(logs / file));
    }
  }
  lx::run::testing::ExpectVideoSource(41, 7);
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(2));
}

// A site configures the outside-system interfaces it has in its App table: without their rows the
// master starts none of them, and the controller is ready without them.
// Once ready, the demo frame's table shows what the scripted control card answers, to SNMPv2c
// and SNMPv3 managers alike.
TEST_F(RunCommand, TheDemoFrameWalksWithTheCardsValues) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::string target = "127.0.0.1:" + std::to_string(lx::demo::kDemoSnmpPort);
  const auto walk = [](std::vector<std::string> access) {
    access.push_back(".1.3.6.1.4.1.32473.3.2");
    return lx::snmp::testing::SnmpTool("snmpwalk", std::move(access));
  };
  const std::vector<std::string> v2c{"-v2c", "-c", "tarnwig", target};
  const auto started = std::chrono::steady_clock::now();
  while (walk(v2c).find("LX2075") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "no frame:\n" << walk(v2c);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  for (const std::string& frames : {walk(v2c), walk(lx::snmp::testing::V3Access(target))}) {
    for (const char* value : {".1.3.6.1.4.1.32473.3.2.1.1.4.1.3.1.1 = STRING: \"LX2075\"",
                              "\"Top tray, fan on left: Present\"",
                              ".1.3.6.1.4.1.32473.3.2.1.1.8.1.3.1.1.1.2 = STRING: \"Connected\""}) {
      EXPECT_NE(frames.find(value), std::string::npos) << value << " not in:\n" << frames;
    }
  }
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

TEST_F(RunCommand, ASiteWithoutTheInterfaceApplicationsIsReadyWithoutThem) {
  HRESULT hr = S_OK;
  std::string error;
  const auto control = lx::db::Connection::Open(
      lx::ToConnectTarget(CLxDbConn::GetControlConnectString(), lx::LoadDbSettings()), lx::db::AccessMode::ReadWrite,
      &hr, &error);
  ASSERT_TRUE(control) << error;
  ASSERT_EQ(control->Execute("DELETE FROM App WHERE App_Type IN (0, 1)", {}, &error), S_OK) << error;
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::string upToReady = lx::run::testing::ReadWholeFile(Output(1));
  for (const char* program : {"LxExternalProbelCO", "LxExItf"}) EXPECT_EQ(upToReady.find(program), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

// The native-protocol and S-Bus interfaces are services the supervisor runs beside the master:
// the run is not ready while one of them does not run, names them in its waiting lines, and
// announces each once it runs (pid, log, echo port), before "Ready.".
TEST_F(RunCommand, IsReadyOnlyOnceTheInterfaceServicesRunAndNamesThoseItWaitsOn) {
  const struct {
    std::string program, what;
  } services[] = {{"LxNPExternal", "native-protocol interface"}, {"LxSonyROT16SBus", "S-Bus interface"}};
  // A program that ends at once stands in for each, as an interface that cannot start.
  for (const auto& service : services) {
    const std::string path = m_site.ProgramPath(service.program);
    std::filesystem::rename(path, path + ".real");
    std::ofstream(path) << "#!/bin/sh\nexit 1\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  std::string error;
  m_run = lx::ChildProcess::Start(m_site.ProgramPath("LxRun"), {m_site.siteDir}, &error, Output(1).string());
  ASSERT_TRUE(m_run) << error;
  ASSERT_NO_FATAL_FAILURE(WaitForLine(1, "router LXEP (ID 2) is active"));
  const std::size_t routersActive = lx::run::testing::ReadWholeFile(Output(1)).size();
  // The next waiting line, printed every 5 s, once everything else is there.
  const auto routersSeen = std::chrono::steady_clock::now();
  std::string waiting;
  while ((waiting = lx::run::testing::ReadWholeFile(Output(1)).substr(routersActive)).find("waiting on: ") ==
         std::string::npos) {
    ASSERT_FALSE(m_run->WaitFor(std::chrono::milliseconds(100))) << waiting;
    ASSERT_LT(std::chrono::steady_clock::now() - routersSeen, std::chrono::seconds(15)) << "no waiting line:\n" << waiting;
  }
  for (const auto& service : services) EXPECT_NE(waiting.find(service.what), std::string::npos) << waiting;
  EXPECT_EQ(lx::run::testing::ReadWholeFile(Output(1)).find("] Ready."), std::string::npos) << "ready without them";

  for (const auto& service : services) {
    const std::string path = m_site.ProgramPath(service.program);
    std::filesystem::rename(path + ".real", path);
  }
  const std::size_t restored = lx::run::testing::ReadWholeFile(Output(1)).size();
  ASSERT_NO_FATAL_FAILURE(WaitForLine(1, "] Ready."));
  const std::string after = lx::run::testing::ReadWholeFile(Output(1)).substr(restored);
  for (const auto& service : services) {
    SCOPED_TRACE(service.program);
    EXPECT_LT(after.find(service.what + " " + service.program + " running (pid "), after.find("] Ready.")) << after;
  }
  EXPECT_NE(after.find("; log " + m_site.LogPath("LxExternalNP.log") + ", telnet echo on port 9176"), std::string::npos)
      << after;
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

// The lines of `log` that contain `text`.
std::size_t LinesWith(const std::string& log, const std::string& text) {
  std::istringstream lines(lx::run::testing::ReadWholeFile(log));
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line);) count += line.find(text) != std::string::npos;
  return count;
}

TEST_F(RunCommand, SaysWhenAProgramOrTheEmulatorGoesAndComesBackAndKeepsItsConsoleToItsOwnLines) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  // Once the client protocol was found served, the run does not keep opening connections to it:
  // a probe once a second would open three in this wait. The controller's own clients (the
  // native-protocol interface, the control-system SNMP subagent at its first poll) may still make
  // their one connection in it.
  const std::string distributorLog = m_site.LogPath("LxDistributor.log");
  const std::size_t connections = LinesWith(distributorLog, "TCP/IP client connection opened");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_LE(LinesWith(distributorLog, "TCP/IP client connection opened"), connections + 1) << "probed while served";
  for (const char* program : {"LxAgent", "LxRouterEmulator"}) {
    SCOPED_TRACE(program);
    const int pid = lx::run::PidOfProgram(m_site.binDir, program);
    ASSERT_GT(pid, 0);
    const std::size_t before = lx::run::testing::ReadWholeFile(Output(1)).size();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    const auto started = std::chrono::steady_clock::now();
    const std::string back = std::string(program) == "LxAgent" ? "host agent LxAgent running (pid " : "LXEP router emulator running (pid ";
    std::string after;
    while ((after = lx::run::testing::ReadWholeFile(Output(1)).substr(before)).find(back) == std::string::npos) {
      ASSERT_FALSE(m_run->WaitFor(std::chrono::milliseconds(200))) << "LxRun ended:\n" << after;
      ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "not back:\n" << after;
    }
    const std::string gone = std::string(program) == "LxAgent" ? "host agent LxAgent has ended" : "LXEP router emulator ended";
    EXPECT_LT(after.find(gone), after.find(back)) << after;
  }
  // A server the bus started is this run's child by adoption: killed, it is reaped, not left a
  // zombie.
  const int server = lx::run::PidOfProgram(m_site.binDir, "LxLogFileServerObj");
  ASSERT_GT(server, 0);
  ASSERT_EQ(::kill(server, SIGKILL), 0);
  const auto killed = std::chrono::steady_clock::now();
  while (ZombieChildren(m_run->Pid()) == 0 && std::chrono::steady_clock::now() - killed < std::chrono::seconds(1)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the run looks once a second
  EXPECT_EQ(ZombieChildren(m_run->Pid()), 0u) << "the killed server stayed a zombie of the run";
  const std::string output = lx::run::testing::ReadWholeFile(Output(1));
  for (const char* noise : {"Failed to set fd limit", "Reloaded configuration", "dbus-daemon["}) {
    EXPECT_EQ(output.find(noise), std::string::npos) << noise;
  }
  EXPECT_NE(output.find("log file server LxLogFileServerObj running (pid "), std::string::npos) << output;
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

}  // namespace
