// The distributor program's serial lines, made by socat, with their peers as processes of their
// own: an automation controller talking LXSP (tests/lxsp_client.py) and a Pellton system
// controller talking ES-Bus to the bridge (tests/esbus_peer.py), and the Pellton controller the
// bridge's router plug-in (protocol 14) drives (pellton_sim.py). The distributor runs in front of
// the real router server and its virtual router, on a single active controller in a network
// namespace of the test's own (root only). The demo site gets two LXSP rows, one on this host's
// control point (COM5) and one on another host's (COM6), which this controller must leave alone,
// and the bridge (COM8) with its configuration file and the router of the bridge protocol.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "../../tests/DistributorTestSupport.h"
#include "../../tests/SingleControllerSystem.h"
#include "Database/testutils/TestSite.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "EsBusFrame.h"
#include "LxspInterfaces.h"
#include "SerialPeerProcess.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Sys/testutils/TestFiles.h"
#include "Utilities/Comm/SerialCommLxsp.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace lx::distributor::testing;
using Bytes = std::vector<std::uint8_t>;

// Demo site: source n is input n and destination 32 + n output n of the video level (virtual
// level 1, physical level 1) on the virtual router 1.
constexpr std::int32_t kVideo = 1, kVirtualRouter = 1;
constexpr int kThisHostPort = 5, kOtherHostPort = 6, kBridgePort = 8, kPelltonPort = 9;
constexpr std::int32_t kBridgeRouter = 3, kBridgeProtocol = 14, kConfigPath = 9;

std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) text += {kDigits[b >> 4], kDigits[b & 15]};
  return text;
}
// A request of user 42 to unit 0x10 on the video level, and its reply.
std::string Request(std::uint8_t code, Bytes data) {
  return Hex(lx::lxsp::MakeFrame({0x10, kVideo, 0x00, 0x2A}, code, data));
}
std::string Reply(std::uint8_t code, Bytes data) {
  return Hex(lx::lxsp::MakeFrame({0x00, 0x2A, 0x10, kVideo}, code, data));
}

// A crosspoint command of the JX5000 and the bridge's report of it.
std::string Command(std::uint8_t level, std::uint8_t input, std::uint8_t output) {
  return Hex(lx::esbus::BuildFrame(Bytes{0x42, 0x00, level, 0, input, 0, output}));
}
std::string Report(std::uint8_t level, std::uint8_t input, std::uint8_t output) {
  return Hex(lx::esbus::BuildFrame(Bytes{0x23, 0x47, 0x00, level, 0, output, 0x00, 0x01, 0, input}));
}

class SerialEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
    // Before the bus, so that the programs it starts write their logs there. In the test's own
    // files folder, which the test launcher removes once the test's last process has ended.
    m_userLocal = lx::testing::TestFilesFolder() / ("lxsp.userlocal." + std::to_string(getpid()));
    fs::remove_all(m_userLocal);
    setenv("LX_USERLOCAL_ROOT", m_userLocal.c_str(), 1);
    m_bus.SetUp();
    const fs::path root = m_bus.Root();
    m_ctrlState = std::make_unique<lx::testing::SingleControllerService>(root / "ctrlstate", LX_CTRLSTATE_SERVICE_PROGRAM);
    ASSERT_TRUE(m_ctrlState->Started());
    std::string skip, error;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip, root);
    ASSERT_TRUE(m_site) << skip;
    // The bridge: Pellton level 0 is video; sources 5 and 7 are its inputs 5 and 7, destinations 33
    // and 34 its outputs 1 and 2.
    const fs::path config = root / "PelltonBridge.cfg";
    std::ofstream(config) << "! levels\n1\n5,5 a source\n7,7\n33,,1\n34,,2\n";
    const lx::demo::testing::TableRows rows = {
        {"Host", {{2, "OTHER", "", 3}}},
        {"ControlPoint",
         {{10, 1, Setup(kThisHostPort), "Automation"},
          {11, 2, Setup(kOtherHostPort), "Automation of the other host"},
          {12, 1, Setup(kBridgePort), "Pellton system controller"},
          {13, 1, Setup(kPelltonPort), "Pellton bridge router"}}},
        {"App",
         {{10, "AUTOMATION", 10, 5, "", 0, 0, 5},
          {11, "AUTOMATION 2", 11, 5, "", 0, 0, 5},
          {12, "PELLTON", 12, 6, "PATH=" + std::to_string(kConfigPath), 0, 0, 6}}},
        {"Path", {{kConfigPath, lx::ToWindowsPath(config.string()).value_or(""), 0}}},
        {"Router", {{kBridgeRouter, "PELLTON"}}},
        {"RouterControl", {{kBridgeRouter, 13, kBridgeProtocol, "", 1}}},
        // The bridge plug-in's router: one level, so that the router server starts it.
        {"PhysLevel", {{4, kBridgeRouter, 1, "PELLTON", 1, 16, 1, 16, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0}}},
    };
    ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*m_site->OpenOwner(), rows, &error), S_OK) << error;
    StartLine(kThisHostPort, &m_thisLine);
    StartLine(kOtherHostPort, &m_otherLine);
    StartLine(kBridgePort, &m_bridgeLine);
    m_pellton = std::make_unique<lx::rtrprotocol::testing::SerialPeerProcess>(LX_PELLTON_SIMULATOR, kPelltonPort);
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword(CLxspInterfaces::kStartDelaySetting, 1);

    for (const char* plugin : {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN, LX_PELLBRIDGE_PLUGIN})
      ASSERT_TRUE(RegisterPlugin(plugin, &error)) << error;
    RegisterPrograms({LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM});
    ASSERT_EQ(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, ILxData::kIid, m_data.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxRtrServer6Itf::kIid,
                               m_rtrServer.PutVoid()),
              S_OK);
    InitializeAsMaster(m_rtrServer.Get(), m_data.Get());
    ASSERT_EQ(CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_LOCAL_SERVER, ILxDevControl2Itf::kIid,
                               m_devControl.PutVoid()),
              S_OK);
    InitializeAsMaster(m_devControl.Get(), m_data.Get());
    ASSERT_TRUE(WaitUntilRouterActive(m_rtrServer.Get(), kVirtualRouter));
  }

  void TearDown() override {
    if (m_devControl) ShutdownAsMaster(m_devControl.Get());
    if (m_rtrServer) ShutdownAsMaster(m_rtrServer.Get());
    m_devControl = nullptr;
    m_rtrServer = nullptr;
    m_data = nullptr;
    if (!m_bus.Root().empty()) m_bus.TearDown();
    m_site.reset();
    m_ctrlState.reset();
    StopProcess(m_thisLine);
    StopProcess(m_otherLine);
    StopProcess(m_bridgeLine);
    m_pellton.reset();
    // A program of the bus may still be saving its crosspoints as the bus goes: best effort.
    std::error_code ignored;
    if (!m_userLocal.empty()) fs::remove_all(m_userLocal, ignored);
  }

  static std::string Setup(int port) { return "S," + std::to_string(port) + ",9600,N81"; }
  // The peer's end of the line whose other end is COM<port>.
  std::string PeerEnd(int port) const { return m_bus.Root() + "/line" + std::to_string(port) + ".peer"; }

  void StartLine(int port, pid_t* pid) {
    const std::string end = m_bus.Root() + "/line" + std::to_string(port) + ".com", peer = PeerEnd(port);
    *pid = ::fork();
    if (*pid == 0) {
      ::execlp("socat", "socat", ("pty,raw,echo=0,link=" + end).c_str(), ("pty,raw,echo=0,link=" + peer).c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(*pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(fs::exists(end) && fs::exists(peer)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(fs::exists(end) && fs::exists(peer)) << "socat made no line";
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM" + std::to_string(port), end);
  }

  // Runs a peer script on the line of `port` with the plan; what it printed, by case.
  std::map<int, std::multiset<std::string>> RunPeer(const char* script, int port, const std::string& plan) {
    const std::string planFile = m_bus.Root() + "/plan" + std::to_string(port) + ".json";
    std::ofstream(planFile) << plan;
    const std::string command = std::string("python3 '") + script + "' '" + PeerEnd(port) + "' '" + planFile + "' 2>&1";
    std::map<int, std::multiset<std::string>> received;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return received;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::istringstream words(line);
      int index = -1;
      std::string item, rest;
      if (words >> index >> item) {
        if (std::getline(words, rest)) item += rest;
        received[index].insert(item);
      } else {
        received[-1].insert(line);
      }
    }
    ::pclose(pipe);
    return received;
  }

  // The LXSP controller's plan: a probe repeated until answered, then the cases (frame, wait).
  std::map<int, std::multiset<std::string>> RunController(int port, const std::string& probe,
                                                          const std::vector<std::pair<std::string, double>>& cases) {
    std::ostringstream plan;
    plan << "{\"probe\": " << (probe.empty() ? "null" : "\"" + probe + "\"") << ", \"cases\": [";
    for (std::size_t i = 0; i < cases.size(); ++i) {
      plan << (i ? ", " : "") << "{\"hex\": \"" << cases[i].first << "\", \"wait\": " << cases[i].second << "}";
    }
    plan << "]}";
    return RunPeer(LX_LXSP_CLIENT, port, plan.str());
  }

  std::string LogFile(const char* name) {
    std::ifstream in(m_userLocal / "logs" / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string ComponentLog() {
    ComPtr<ILxComponent3Itf> component;
    LxStatus status = sLxSuccess;
    if (SUCCEEDED(m_devControl->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()))) {
      component->FlushLocalLogFileBuffer(&status);
    }
    return LogFile("LxDistributor.log");
  }

  fs::path m_userLocal;
  lx::bus::testing::BusTestEnvironment m_bus;
  std::unique_ptr<lx::testing::SingleControllerService> m_ctrlState;
  pid_t m_thisLine = -1, m_otherLine = -1, m_bridgeLine = -1;
  std::unique_ptr<lx::rtrprotocol::testing::SerialPeerProcess> m_pellton;
  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  ComPtr<ILxData> m_data;
  ComPtr<ILxRtrServer6Itf> m_rtrServer;
  ComPtr<ILxDevControl2Itf> m_devControl;
};

TEST_F(SerialEndToEnd, AnAutomationControllerTakesOverLxspAndHearsTheChangesItAskedFor) {
  Bytes badChecksum = lx::lxsp::MakeFrame({0x10, kVideo, 0x00, 0x2A}, 0x5C, {});
  badChecksum.back() ^= 0xFF;
  const lx::lxsp_ext::Frame checksumError = lx::lxsp_ext::ErrorFrame(0xFE, 0x00, lx::lxsp_ext::ErrorByte::kChecksum);
  const std::vector<std::pair<std::string, double>> cases = {
      {Request(0x6A, {1, 0, 33, 0}), 1.0},        // report the changes of destination 33
      {Request(0x20, {0, 5, 0, 33}), 2.0},     // device take: source 5 to destination 33
      {Request(0x21, {0, 33}), 1.0},           // its source
      {Request(0x50, {0, 7, 0, 2}), 1.0},      // physical take: input 7 to output 2
      {Request(0x51, {0, 2}), 1.0},            // output 2's status
      {Request(0x5D, {0, 1, 0, 2}), 1.0},      // tally of outputs 1 and 2
      {Hex(badChecksum), 2.0},
  };
  const auto received = RunController(kThisHostPort, Request(0x5C, {}), cases);
  ASSERT_EQ(received.count(-1), 0u) << *received.at(-1).begin();
  const std::map<int, std::multiset<std::string>> expected = {
      {0, {Reply(0x04, {})}},
      {1, {Reply(0x82, {0, 0}), Hex(lx::lxsp::MakeFrame({0xFE, kVideo, 0xFE, 0xFE}, 0xEA, Bytes{1, 0, 5, 0, 0, 0, 33}))}},
      {2, {Reply(0xA1, {0, 5, 0, 33, 0, 0})}},
      {3, {Reply(0xD0, {0, 7, 0, 2})}},
      {4, {Reply(0xD0, {0, 7, 0, 2})}},
      {5, {Reply(0xDD, {0, 0, 1, 2, 0, 5, 0, 7})}},
      {6, {Hex(Bytes(checksumError.begin(), checksumError.begin() + lx::lxsp_ext::FrameSize(checksumError)))}},
  };
  EXPECT_EQ(received, expected);

  // Both takes reached the virtual router.
  std::vector<LxDevDstXPTInfo> xpt;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_devControl->GetXPTForDsts({{33, kVideo}, {34, kVideo}}, &xpt, &status), S_OK);
  ASSERT_EQ(xpt.size(), 2u);
  EXPECT_EQ(xpt[0].lSrcDevID, 5);
  EXPECT_EQ(xpt[1].lSrcDevID, 7);

  EXPECT_TRUE(RunController(kOtherHostPort, "", {{Request(0x5C, {}), 1.0}}).empty())
      << "the other host's interface is not this controller's";
  EXPECT_THAT(ComponentLog(), ::testing::HasSubstr("Starting LXSP Interface on COM5."));
  EXPECT_THAT(ComponentLog(), ::testing::Not(::testing::HasSubstr("COM6")));
}

}  // namespace

TEST_F(SerialEndToEnd, APelltonControllerTakesOverTheBridgeAndItsOwnChangesDoNotComeBack) {
  const std::string stray = "04", badChecksum = Command(0, 5, 1).substr(0, 18) + "00";
  const std::string split = Command(0, 5, 2);
  std::ostringstream plan;
  plan << "{\"cases\": ["
       << "{\"send\": [\"" << Command(0, 5, 1) << "\"], \"wait\": 2.0}, "
       << "{\"send\": [\"" << split.substr(0, 8) << "\", \"" << split.substr(8) << "\"], \"pause\": 0.01, \"wait\": 2.0}, "
       << "{\"send\": [\"" << badChecksum << "\"], \"wait\": 1.0}, "
       << "{\"send\": [\"" << stray << Command(0, 7, 1) << "\"], \"wait\": 2.0}, "
       << "{\"send\": [\"" << Command(3, 5, 1) << "\"], \"wait\": 1.0}"
       << "]}";
  const auto received = RunPeer(LX_ESBUS_PEER, kBridgePort, plan.str());
  const std::map<int, std::multiset<std::string>> expected = {
      {0, {"ack", "frame " + Report(0, 5, 1)}},
      {1, {"ack", "frame " + Report(0, 5, 2)}},
      {2, {"nak"}},
      {3, {"ack", "frame " + Report(0, 7, 1)}},
      {4, {"ack"}},  // level 3 is not bridged: acknowledged, neither taken nor reported
  };
  EXPECT_EQ(received, expected);

  // The takes reached the virtual router.
  std::vector<LxDevDstXPTInfo> xpt;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_devControl->GetXPTForDsts({{33, kVideo}, {34, kVideo}}, &xpt, &status), S_OK);
  ASSERT_EQ(xpt.size(), 2u);
  EXPECT_EQ(xpt[0].lSrcDevID, 7);
  EXPECT_EQ(xpt[1].lSrcDevID, 5);
  // Their changes came back as the bridge's own, and went no further.
  const std::string log = LogFile("PelltonBridge.log");
  EXPECT_THAT(log, ::testing::HasSubstr("Got expected notify for dst 34, src 5, level 1."));
  EXPECT_THAT(log, ::testing::HasSubstr("Got expected notify for dst 33, src 7, level 1."));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("Could not forward XPT update")));
}

// A take of this system on a bridged destination reaches the Pellton controller through the
// bridge's router plug-in, as the take frame the controller knows.
TEST_F(SerialEndToEnd, TakesOfThisSystemReachThePelltonControllerThroughTheBridgePlugin) {
  std::vector<LxStatus> statuses;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_devControl->TakeByMode(42, 33, lxbFalse, {{kVideo, 5, kVideo, tmLxAutomatic, {}}}, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_TRUE(m_pellton->WaitForFrames(Command(0, 5, 1))) << "input 5 to output 1 on Pellton level 0";
}
