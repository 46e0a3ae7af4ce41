// LxRun as a user's run command runs it, on a site folder of the test's own and in a network
// namespace of its own (root only), so that the agent's and the controller-state service's ports
// are its alone: up to "Ready.", the first take through the distributor accepted at once, Ctrl-C
// (SIGINT), nothing left behind; and a second run on the same folder that finds the crosspoint of
// the first (from where an earlier version kept it) and, as soon as it serves clients, takes
// through the client-protocol port as a client program would.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "Database/DemoSite.h"
#include "DistributorTakes.h"
#include "Frame/testutils/AgentTestTools.h"
#include "Interfaces/LXAGENTLib.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/PrivateBus.h"
#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/ComputerName.h"
#include "Platform/Sys/Processes.h"
#include "Platform/Sys/testutils/ProcessCapabilities.h"
#include "PeersAtReady.h"
#include "RunCommandFixture.h"
#include "Server/Panels/PnlSrvr/testutils/ScriptedPanel.h"
#include "SiteCatalog.h"
#include "StartupWatch.h"
#include "Utilities/Core/testutils/WaitUntil.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

struct ProcessState {
  std::int32_t pid = 0;
  std::string state;  // "Z": ended and not reaped
};

// The children of `parent`, with their state.
std::vector<ProcessState> ChildrenOf(int parent) {
  std::vector<ProcessState> children;
  for (const std::int32_t pid : lx::ListProcessIds().value_or(std::vector<std::int32_t>{})) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    ProcessState child{pid, ""};
    int ppid = 0;
    if (fields >> child.state >> ppid && ppid == parent) children.push_back(child);
  }
  return children;
}

// The children of `parent` that ended and were not reaped.
std::size_t ZombieChildren(int parent) {
  const std::vector<ProcessState> children = ChildrenOf(parent);
  return std::count_if(children.begin(), children.end(), [](const ProcessState& child) { return child.state == "Z"; });
}

// The pid of the child of `parent` that runs `program` (a file name), or 0.
std::int32_t ChildRunning(int parent, const std::string& program) {
  for (const ProcessState& child : ChildrenOf(parent)) {
    const std::optional<std::string> path = lx::ProcessProgramPath(child.pid);
    if (path && std::filesystem::path(*path).filename() == program) return child.pid;
  }
  return 0;
}

// The files the controller reads back after a restart: the virtual router's crosspoints and the
// router server's lock and protect states.
constexpr const char* kSavedStateFiles[] = {"XPT-1.dat", "LPRPersist.dat"};

// A listening TCP socket on `port` of every address, that never answers: another program holding
// the port. -1 when it cannot be had.
int HoldTcpPort(std::uint16_t port) {
  const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (held >= 0 && ::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(held, 16) == 0) {
    return held;
  }
  if (held >= 0) ::close(held);
  return -1;
}

// The capabilities each program declares (lx_program_capabilities), as a mask of /proc's
// status lines; 0 for a program that declares none.
std::uint64_t DeclaredCapabilities(const std::string& program) {
  const struct {
    const char* program;
    std::vector<int> capabilities;
  } declared[] = {
#define LX_PROGRAM_CAPABILITIES(program, names, ...) {program, {__VA_ARGS__}},
#include "Registration/ProgramCapabilities.def"
#undef LX_PROGRAM_CAPABILITIES
  };
  std::uint64_t mask = 0;
  for (const auto& entry : declared) {
    if (program != entry.program) continue;
    for (const int capability : entry.capabilities) mask |= std::uint64_t{1} << capability;
  }
  return mask;
}

class RunCommand : public lx::run::testing::RunCommandFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"})); }
};

TEST_F(RunCommand, ATakeSwitchesCtrlCLeavesNothingAndTheNextRunFindsTheCrosspointAndServesClients) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::string upToReady = lx::run::testing::ReadWholeFile(Output(1));
  // Both online at once (not "active but offline"), though the namespace, as many hosts, lets no
  // program ping: the LXEP router is connected to without one.
  for (const char* router : {"router VIRTUAL (ID 1) is active\n", "router LXEP (ID 2) is active\n"})
    EXPECT_LT(upToReady.find(router), upToReady.find("] Ready.")) << upToReady;
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::FirstTakeAndReadBack(40, 9));
  // A healthy run's logs carry no fault: the interfaces waiting for the controller at the start,
  // the demo's ES-Bus line that this host does not have.
  const struct {
    const char* log;
    const char* fault;
  } healthy[] = {{"LxExternalNP.log", "Command socket establishment failed"},
                 {"extitf_4.log", "Failed to open comm port"}};
  for (const auto& h : healthy) {
    EXPECT_EQ(lx::run::testing::ReadWholeFile(m_site.LogPath(h.log)).find(h.fault), std::string::npos) << h.log;
  }
  // Nor its console the SNMP agents' chatter: the subagents started before their master, the
  // users the master made, the folders the SNMP library made.
  for (const char* chatter : {"Failed to connect to the agentx master agent", "USM user entry", "Created directory"}) {
    EXPECT_EQ(upToReady.find(chatter), std::string::npos) << upToReady;
  }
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

// A process of a component's program that does not end when the components are shut down is
// killed at the end of the master's stop, and the stop is told as one that needed a kill: the
// master ends with status 1, and so does the run, with its errors line. A router server of the
// site's that serves another bus, where nobody shuts it down, stands in for such a process.
TEST_F(RunCommand, AStopThatHadToKillAComponentProcessIsToldAndEndsTheRunWith1) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  std::string error;
  const std::string otherRun = m_dir + "/other-bus";
  std::filesystem::create_directories(otherRun);
  const std::unique_ptr<lx::bus::PrivateBus> otherBus = lx::bus::PrivateBus::Start(otherRun, otherRun, &error);
  ASSERT_TRUE(otherBus) << error;
  const std::string siteBus = m_site.BusAddress();
  ::setenv("LX_BUS_ADDRESS", otherBus->Address().c_str(), 1);
  // Through the site's launcher, as the bus starts a server: the agent may read what it runs for.
  auto straggler = lx::ChildProcess::Start(m_site.installRoot + "/bin/LxWithCapabilities", {"LxRtrServerCO"}, &error);
  ::setenv("LX_BUS_ADDRESS", siteBus.c_str(), 1);
  ASSERT_TRUE(straggler) << error;
  // The agent knows a process by the program it runs: the launcher's until it has started the server.
  const std::string exe = "/proc/" + std::to_string(straggler->Pid()) + "/exe";
  const auto runsTheServer = [&exe] {
    std::error_code ec;
    return std::filesystem::read_symlink(exe, ec).filename() == "LxRtrServerCO";
  };
  ASSERT_TRUE(lx::testing::WaitUntil(runsTheServer, std::chrono::seconds(30))) << "the launcher did not start the server";
  // The master kills what the agent lists, and the agent looks for new processes only every few
  // seconds.
  const auto agentListsTheServer = [pid = straggler->Pid()] {
    ComPtr<ILxAgent2Itf> agent;
    std::int32_t count = 0;
    std::vector<LxAgentProcessImageData> processes;
    LxStatus status = sLxFailed;
    if (FAILED(CoCreateInstance(CLSID_LxAgentImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxAgent2Itf::kIid, agent.PutVoid())) ||
        FAILED(agent->EnumerateProcesses(&count, &processes, &status)) || status != sLxSuccess) {
      return false;
    }
    return std::any_of(processes.begin(), processes.end(), [pid](const LxAgentProcessImageData& entry) {
      return entry.lProcessID == pid && entry.tbsImageName == "LxRtrServerCO";
    });
  };
  ASSERT_TRUE(lx::testing::WaitUntil(agentListsTheServer, std::chrono::seconds(30))) << "the agent did not list the server";
  ASSERT_FALSE(straggler->WaitFor(std::chrono::seconds(0))) << "the second router server did not serve";

  m_run->Signal(SIGINT);
  const std::optional<int> code = m_run->WaitFor(lx::run::kSupervisorStopLimit + std::chrono::seconds(10));
  ASSERT_TRUE(code) << "LxRun did not end on SIGINT";
  const std::string output = lx::run::testing::ReadWholeFile(Output(1));
  EXPECT_EQ(*code, 1) << output;
  // The console names what was killed.
  const std::string killed = "was killed: LxRtrServerCO (pid " + std::to_string(straggler->Pid()) + ")";
  for (const std::string& line : {std::string("LxMasterCO stopped (status 1)."), killed,
                                  std::string("A service did not stop cleanly (see above)."),
                                  std::string("] Stopped, with errors (see above).")}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << " not in:\n" << output;
  }
  EXPECT_TRUE(straggler->WaitFor(std::chrono::seconds(0))) << "the process was not killed";
  const std::string master = lx::run::testing::ReadWholeFile(m_site.LogPath("LxMasterCO.log"));
  for (const std::string& line : {"Kill Proc #" + std::to_string(straggler->Pid()) + ":LxRtrServerCO",
                                 std::string("Shut down, having killed the component processes that did not end by themselves")}) {
    EXPECT_NE(master.find(line), std::string::npos) << line << " not in:\n" << master;
  }
  m_run.reset();
}

TEST_F(RunCommand, ASiteWithoutTheInterfaceApplicationsIsReadyWithoutThem) {
  std::string error;
  ASSERT_EQ(lx::run::testing::ChangeSiteCatalog("DELETE FROM App WHERE App_Type IN (0, 1)", &error), S_OK) << error;
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::string upToReady = lx::run::testing::ReadWholeFile(Output(1));
  for (const char* program : {"LxExternalProbelCO", "LxExItf"}) EXPECT_EQ(upToReady.find(program), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

// A controller renamed after its catalog was made: no Host row has this host's name, so the master
// starts none of its applications. The run says so at once, naming both, and stops with 1.
TEST_F(RunCommand, AHostTheCatalogDoesNotNameStopsAtOnceNamingBothNames) {
  std::string error;
  ASSERT_EQ(lx::run::testing::ChangeSiteCatalog("UPDATE Host SET Host_Name = 'renamed-controller'", &error), S_OK)
      << error;
  std::string started;
  m_run = lx::ChildProcess::Start(m_site.ProgramPath("LxRun"), {m_site.siteDir}, &started, Output(1).string());
  ASSERT_TRUE(m_run) << started;
  const std::optional<int> code = m_run->WaitFor(std::chrono::seconds(60));
  ASSERT_TRUE(code) << "still running:\n" << lx::run::testing::ReadWholeFile(Output(1));
  EXPECT_EQ(*code, 1);
  m_run.reset();
  const std::string output = lx::run::testing::ReadWholeFile(Output(1));
  const std::string cause = "Cannot run: this host is named \"" + lx::GetComputerName() +
                            "\" and the catalog has no Host row of that name (its Host rows: \"renamed-controller\")";
  EXPECT_NE(output.find(cause), std::string::npos) << output;
  EXPECT_EQ(output.find("waiting on:"), std::string::npos) << output;
  EXPECT_EQ(lx::run::testing::ProcessesRunningFrom(m_site.binDir), std::vector<std::string>{});
}

// The native-protocol and S-Bus interfaces are optional services the supervisor runs beside the
// master: the controller is ready without one that cannot serve, says so once ready (naming its
// log), and announces it once it runs (pid, log, echo port). The native-protocol interface finds
// its port held by another program; a program that ends at once stands in for the S-Bus interface.
TEST_F(RunCommand, IsReadyWithoutAnInterfaceThatCannotServeAndAnnouncesItOnceItRuns) {
  const struct {
    std::string program, what, log;
  } services[] = {{"LxNPExternal", "native-protocol interface", "LxExternalNP.log"},
                  {"LxSonyROT16SBus", "S-Bus interface", "LxSonyR80.log"}};
  const int held = HoldTcpPort(12345);
  ASSERT_GE(held, 0) << "the native protocol's port";
  const std::string sbus = m_site.ProgramPath("LxSonyROT16SBus");
  std::filesystem::rename(sbus, sbus + ".real");
  std::ofstream(sbus) << "#!/bin/sh\nexit 1\n";
  std::filesystem::permissions(sbus, std::filesystem::perms::owner_all);

  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::string upToReady = lx::run::testing::ReadWholeFile(Output(1));
  const std::size_t ready = upToReady.find("] Ready.");
  for (const auto& service : services) {
    SCOPED_TRACE(service.program);
    const std::string name = service.what + " " + service.program;
    if (upToReady.find(name + " is not running: the controller runs without it, and its service is started again; see " +
                           m_site.LogPath(service.log),
                       ready) != std::string::npos) {
      continue;
    }
    // A try may still be starting at "Ready." (the interface fails only once it finds its port
    // held): it was then last told as running, and the run tells when that try ends.
    const std::size_t announced = upToReady.rfind(name + " running (pid ", ready);
    const std::size_t ended = upToReady.rfind(name + " has ended", ready);
    ASSERT_TRUE(announced != std::string::npos && (ended == std::string::npos || ended < announced))
        << "neither told as not running at \"Ready.\" nor running then:\n" << upToReady;
    ASSERT_NO_FATAL_FAILURE(WaitForLine(1, name + " has ended", std::chrono::steady_clock::now(), ready));
  }
  EXPECT_TRUE(std::filesystem::exists(m_site.LogPath("LocalAgent.log"))) << "the agent's log the run names";

  ::close(held);
  std::filesystem::rename(sbus + ".real", sbus);
  const auto restored = std::chrono::steady_clock::now();
  const std::size_t before = lx::run::testing::ReadWholeFile(Output(1)).size();
  for (const auto& service : services) {
    SCOPED_TRACE(service.program);
    const std::string running = service.what + " " + service.program + " running (pid ";
    std::string after;
    while ((after = lx::run::testing::ReadWholeFile(Output(1)).substr(before)).find(running) == std::string::npos) {
      ASSERT_FALSE(m_run->WaitFor(std::chrono::milliseconds(200))) << "LxRun ended:\n" << after;
      ASSERT_LT(std::chrono::steady_clock::now() - restored, std::chrono::seconds(60)) << "never announced:\n" << after;
    }
  }
  const std::string after = lx::run::testing::ReadWholeFile(Output(1)).substr(before);
  EXPECT_NE(after.find("; log " + m_site.LogPath("LxExternalNP.log") + ", telnet echo on port 9176"), std::string::npos)
      << after;
  EXPECT_EQ(after.find("Stopping the controller"), std::string::npos) << after;
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

// What a user sends first, once, the moment the run says "Ready." is answered, at every start of
// the site: the README's native-protocol example (nc sends it, ends its sending, and reads the
// answers for a second more), a panel's announcement (the TB16 remote panel) and a SW-P-08
// controller's interrogate. The first start builds the site; the others find it.
TEST_F(RunCommand, EveryStartAnswersTheNativeExampleAPanelAndAProbelControllerAtReady) {
  constexpr int kStarts = 12;
  constexpr std::uint16_t kAcknowledge = 260;
  for (int run = 1; run <= kStarts; ++run) {
    SCOPED_TRACE("start " + std::to_string(run));
    ASSERT_NO_FATAL_FAILURE(StartUntilReady(run));
    lx::panel::testing::ScriptedPanel panel(lx::demo::kDemoPanelReceivePort);
    panel.Announce(16, 20);
    EXPECT_TRUE(lx::run::testing::ProbelInterrogateAnswered(lx::demo::kDemoProbelPort, true))
        << "the Probel controller's interrogate was not answered:\n"
        << lx::run::testing::ReadWholeFile(Output(run));
    const std::string answers = m_dir + "/nc" + std::to_string(run) + ".out";
    std::string error;
    auto nc = lx::ChildProcess::Start("/bin/bash", {"-c", lx::run::testing::kNativeExample}, &error, answers);
    ASSERT_TRUE(nc) << error;
    std::optional<int> code = nc->WaitFor(std::chrono::seconds(20));
    if (!code) code = nc->Stop(SIGKILL);
    EXPECT_EQ(lx::run::testing::ReadWholeFile(answers), lx::run::testing::kNativeExampleAnswers)
        << lx::run::testing::ReadWholeFile(Output(run));
    EXPECT_TRUE(panel.WaitFor(kAcknowledge, std::chrono::seconds(2))) << "the panel's announcement was not answered:\n"
                                                                       << lx::run::testing::ReadWholeFile(Output(run));
    ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(run));
  }
}

// Nothing answers the LXEP router at the start (another program holds its port and never
// answers): the run says that it is offline when the router server makes it active, and that it
// is online once it answers.
TEST_F(RunCommand, SaysWhichRouterIsOfflineAtReadyAndWhenItComesOnline) {
  const int held = HoldTcpPort(5194);
  ASSERT_GE(held, 0) << "the LXEP router's port";
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::string upToReady = lx::run::testing::ReadWholeFile(Output(1));
  EXPECT_LT(upToReady.find("router LXEP (ID 2) is active but offline: its takes fail until it answers"),
            upToReady.find("] Ready."))
      << upToReady;
  EXPECT_EQ(upToReady.find("router LXEP (ID 2) is active\n"), std::string::npos) << upToReady;
  ::close(held);
  ASSERT_NO_FATAL_FAILURE(WaitForLine(1, "router LXEP (ID 2) is online"));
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

// A server the bus started is this run's child by adoption, so nobody else sees how it ended: one
// that crashes is told, and the run then ends with errors.
TEST_F(RunCommand, SaysWhenAServerTheBusStartedCrashesAndEndsWithErrors) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &saved), 0);
  rlimit noCore = saved;
  noCore.rlim_cur = 0;  // the run's programs inherit it: the abort leaves no core file
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  ::setrlimit(RLIMIT_CORE, &saved);
  const int server = lx::run::PidOfProgram(m_site.binDir, "LxLogFileServerObj");
  ASSERT_GT(server, 0);
  ASSERT_EQ(::kill(server, SIGABRT), 0);
  // The kernel keeps the first 15 characters of an ended program's name.
  const std::string told = "LxLogFileServer (pid " + std::to_string(server) + ") died of signal 6 (Aborted)";
  const auto aborted = std::chrono::steady_clock::now();
  while (lx::run::testing::ReadWholeFile(Output(1)).find(told) == std::string::npos) {
    ASSERT_FALSE(m_run->WaitFor(std::chrono::milliseconds(200))) << lx::run::testing::ReadWholeFile(Output(1));
    ASSERT_LT(std::chrono::steady_clock::now() - aborted, std::chrono::seconds(30))
        << "not told:\n" << lx::run::testing::ReadWholeFile(Output(1));
  }
  m_run->Signal(SIGINT);
  const std::optional<int> code = m_run->WaitFor(lx::run::kSupervisorStopLimit + std::chrono::seconds(10));
  ASSERT_TRUE(code) << lx::run::testing::ReadWholeFile(Output(1));
  EXPECT_EQ(*code, 1) << lx::run::testing::ReadWholeFile(Output(1));
  EXPECT_NE(lx::run::testing::ReadWholeFile(Output(1)).find("Stopped, with errors (see above)."), std::string::npos);
}

// The bus stopped under a running controller (before its services, as a host going down may stop
// it): the servers it started lose their callers and end on their own, and none crashes as it
// tears down components that outlived the bus.
TEST_F(RunCommand, TheBusStoppedFirstEndsItsServersWithoutACrash) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::int32_t bus = ChildRunning(m_run->Pid(), "dbus-daemon");
  ASSERT_GT(bus, 0);
  ASSERT_EQ(::kill(bus, SIGTERM), 0);
  const auto interfaces = [](const std::string& name) { return name == "LxExItf" || name == "LxExternalProbelCO"; };
  const auto stopped = std::chrono::steady_clock::now();
  while (!lx::run::testing::ProcessesRunningFrom(m_site.binDir, interfaces).empty()) {
    ASSERT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(30))
        << "still running without their bus:\n" << lx::run::testing::ReadWholeFile(Output(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the run looks for ended servers once a second
  m_run->Signal(SIGINT);
  ASSERT_TRUE(m_run->WaitFor(lx::run::kSupervisorStopLimit + std::chrono::seconds(10)));
  EXPECT_EQ(lx::run::testing::ReadWholeFile(Output(1)).find("died of signal"), std::string::npos)
      << lx::run::testing::ReadWholeFile(Output(1));
}

// A client still holding the log file server when the run stops (a client application of the
// controller's host): the server waits a while for it to let go, then ends by itself; the run
// waits for it rather than ending it in its last moments.
TEST_F(RunCommand, TheLogServerThatAClientStillHoldsEndsByItselfAtTheStop) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  CLogFileManager2 client;
  ASSERT_EQ(client.OpenLog(CModuleVersionInfo(), "RUNTEST", m_site.LogPath("RunTest.log"), llmLxErrors), sLxSuccess);
  client.Log(llmLxErrors, "a client of the log file server");
  client.FlushLogFile();  // the line has reached the server: the client holds its object
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
  const std::string output = lx::run::testing::ReadWholeFile(Output(1));
  EXPECT_EQ(output.find("still running after the bus stopped"), std::string::npos) << output;
}

// Run by root, every program the supervisor starts and every server the bus starts holds exactly
// the capabilities it declares (of those this test holds: it keeps none of CAP_NET_ADMIN), in its
// bounding set too, so nothing it runs can get another; the agent, which reads the others'
// program files, holds all of theirs.
TEST_F(RunCommand, EachProgramRunsWithTheCapabilitiesItDeclaresAndNoMore) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root's children would get every capability";
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  // The panel server is started through the bus as the master starts the others.
  const std::optional<lx::ProgramOutput> started = lx::RunProgramForOutput(
      "/usr/bin/dbus-send",
      {"dbus-send", "--bus=" + m_site.BusAddress(), "--print-reply", "--dest=org.freedesktop.DBus",
       "/org/freedesktop/DBus", "org.freedesktop.DBus.StartServiceByName",
       "string:" + lx::bus::BusNameForProgram("LxCPServer"), "uint32:0"},
      nullptr, true);
  ASSERT_TRUE(started && !started->exit.bySignal && started->exit.code == 0) << (started ? started->output : "");
  const std::optional<lx::testing::ProcessCapabilities> own = lx::testing::CapabilitiesOf(::getpid());
  ASSERT_TRUE(own);
  const std::uint64_t ownBounding = own->bounding;
  for (const char* program : {"LxAgent", "LxMasterCO", "LxRtrServerCO", "LxCPServer"}) {
    SCOPED_TRACE(program);
    const int pid = lx::run::PidOfProgram(m_site.binDir, program);
    ASSERT_GT(pid, 0);
    const std::uint64_t declared = DeclaredCapabilities(program) & ownBounding;
    const std::optional<lx::testing::ProcessCapabilities> held = lx::testing::CapabilitiesOf(pid);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->effective, declared);
    EXPECT_EQ(held->permitted, declared);
    EXPECT_EQ(held->bounding, declared);
    EXPECT_EQ(held->ambient, declared);
    EXPECT_TRUE(held->noNewPrivileges);
  }
  // Both kinds are among them: a server that declares capabilities and one that declares none.
  EXPECT_NE(DeclaredCapabilities("LxCPServer") & ownBounding, 0u);
  EXPECT_EQ(DeclaredCapabilities("LxRtrServerCO"), 0u);
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

}  // namespace
