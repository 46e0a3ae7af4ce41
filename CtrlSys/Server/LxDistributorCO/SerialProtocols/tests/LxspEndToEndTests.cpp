// An automation controller (tests/lxsp_client.py, a process of its own) on a serial line made by
// socat, talking LXSP to the distributor program in front of the real router server and its
// virtual router, on a single active controller in a network namespace of the test's own (root
// only). The demo site gets two LXSP rows: one on this host's control point (COM5) and one on
// another host's (COM6), which this controller must leave alone.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "../../tests/SingleController.h"
#include "Database/testutils/TestSite.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "LxspInterfaces.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/SerialPort.h"
#include "Utilities/Comm/SerialCommLxsp.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Demo site: source n is input n and destination 32 + n output n of the video level (virtual
// level 1, physical level 1) on the virtual router 1.
constexpr std::int32_t kVideo = 1, kVirtualRouter = 1;
// Each number appears twice, in the control point's "S,5,9600,N81" and in the registry value COM5
// that StartLine writes; the two must agree for the interface to find its line.
constexpr int kThisHostPort = 5, kOtherHostPort = 6;

// Two lowercase digits a byte, so 0x2A is "2a". Frames are compared as text with what the
// controller program prints, so the form matters.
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
// The two address pairs of the request change places: what was sent from 0x00 0x2A to 0x10 and the
// level comes back the other way round.
std::string Reply(std::uint8_t code, Bytes data) {
  return Hex(lx::lxsp::MakeFrame({0x00, 0x2A, 0x10, kVideo}, code, data));
}

// Builds the whole system for a test: private network, bus, controller state, demo site, serial
// lines, then the database, router and distributor programs. The order matters, since each program
// finds its settings and registrations already in place when it starts. A skip or a failed
// assertion ends SetUp early, but googletest still calls TearDown, which therefore has to cope
// with a half-built system.
class LxspEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
    // Before the bus, so that the programs it starts write their logs there.
    m_userLocal = fs::temp_directory_path() / ("lxsp.userlocal." + std::to_string(getpid()));
    // The name holds only the process ID, which the system uses again, so a directory left by an
    // earlier run may be there.
    fs::remove_all(m_userLocal);
    setenv("LX_USERLOCAL_ROOT", m_userLocal.c_str(), 1);
    m_bus.SetUp();
    const fs::path root = m_bus.Root();
    single_controller::StartControllerState(LX_CTRLSTATE_SERVICE_PROGRAM, root / "ctrlstate", &m_ctrlState);
    std::string skip, error;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip, root);
    ASSERT_TRUE(m_site) << skip;
    // The two control points differ in their host, 1 and 2, and in their port; each App row
    // belongs to one of them. The rows have to be in the database before the distributor is
    // started.
    const lx::demo::testing::TableRows rows = {
        {"Host", {{2, "OTHER", "", 3}}},
        {"ControlPoint",
         {{10, 1, "S," + std::to_string(kThisHostPort) + ",9600,N81", "Automation"},
          {11, 2, "S," + std::to_string(kOtherHostPort) + ",9600,N81", "Automation of the other host"}}},
        {"App", {{10, "AUTOMATION", 10, 5, "", 0, 0, 5}, {11, "AUTOMATION 2", 11, 5, "", 0, 0, 5}}},
    };
    ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*m_site->OpenOwner(), rows, &error), S_OK) << error;
    StartLine(kThisHostPort, root / "this", &m_thisLine);
    StartLine(kOtherHostPort, root / "other", &m_otherLine);
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword(CLxspInterfaces::kStartDelaySetting, 1);

    single_controller::RegisterPlugin(LX_VIRTUAL_PLUGIN);
    single_controller::RegisterPlugin(LX_LXETHERNET_PLUGIN);
    // Each program is run once just to register itself. CoCreateInstance with CLSCTX_LOCAL_SERVER
    // starts a program by its registration, so this comes before the first of those calls.
    for (const char* program : {LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM}) {
      ASSERT_EQ(std::system(("'" + std::string(program) + "' /RegServer").c_str()), 0) << program;
    }
    ASSERT_EQ(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, ILxData::kIid, m_data.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxRtrServer6Itf::kIid,
                               m_rtrServer.PutVoid()),
              S_OK);
    single_controller::Initialize(m_rtrServer.Get(), m_data.Get());
    ASSERT_EQ(CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_LOCAL_SERVER, ILxDevControl2Itf::kIid,
                               m_devControl.PutVoid()),
              S_OK);
    single_controller::Initialize(m_devControl.Get(), m_data.Get());
    // The controller's takes end at this virtual router, so the test must not begin before it is
    // active.
    ASSERT_TRUE(single_controller::WaitUntilRouterActive(m_rtrServer.Get(), kVirtualRouter));
  }

  // Goes backwards through SetUp. The distributor is shut down before the router server it works
  // with, and the interface pointers are released while the bus they were obtained over still
  // stands. The checks for null and empty cover a SetUp that stopped early.
  void TearDown() override {
    if (m_devControl) single_controller::Shutdown(m_devControl.Get());
    if (m_rtrServer) single_controller::Shutdown(m_rtrServer.Get());
    m_devControl = nullptr;
    m_rtrServer = nullptr;
    m_data = nullptr;
    if (!m_bus.Root().empty()) m_bus.TearDown();
    m_site.reset();
    single_controller::StopProcess(m_ctrlState);
    single_controller::StopProcess(m_thisLine);
    single_controller::StopProcess(m_otherLine);
    if (!m_userLocal.empty()) fs::remove_all(m_userLocal);
  }

  // A serial line: COM<port> is one end, `<dir>.peer` the controller's end.
  void StartLine(int port, const fs::path& dir, pid_t* pid) {
    const std::string end = dir.string() + ".com", peer = dir.string() + ".peer";
    *pid = ::fork();
    // The child becomes socat. If that cannot be started, _exit ends the child at once, without
    // running the exit handlers and flushing the buffers it inherited from the test.
    if (*pid == 0) {
      ::execlp("socat", "socat", ("pty,raw,echo=0,link=" + end).c_str(), ("pty,raw,echo=0,link=" + peer).c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(*pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // socat makes the two links some time after the fork. The loop also ends at the deadline, so
    // the assertion below tests for both again before the path is registered as the COM port.
    while (!(fs::exists(end) && fs::exists(peer)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(fs::exists(end) && fs::exists(peer)) << "socat made no line";
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey).WriteString("COM" + std::to_string(port), end);
  }

  // Runs the controller with the plan; the frames it received, by case.
  std::map<int, std::multiset<std::string>> RunController(int port, const std::string& probe,
                                                          const std::vector<std::pair<std::string, double>>& cases) {
    // Writes the plan as JSON, runs the Python controller on the line's far end and sorts its
    // output by case number. The texts placed in the JSON are hex digits, so nothing needs
    // escaping. The port in the file name gives each line a plan of its own.
    const fs::path plan = fs::path(m_bus.Root()) / ("plan" + std::to_string(port) + ".json");
    std::ofstream out(plan);
    out << "{\"probe\": " << (probe.empty() ? "null" : "\"" + probe + "\"") << ", \"cases\": [";
    for (std::size_t i = 0; i < cases.size(); ++i) {
      out << (i ? ", " : "") << "{\"hex\": \"" << cases[i].first << "\", \"wait\": " << cases[i].second << "}";
    }
    out << "]}";
    // Closed before the controller starts, so that the whole plan has left the stream's buffer
    // when it is read.
    out.close();
    const std::string peer = (fs::path(m_bus.Root()) / (port == kThisHostPort ? "this" : "other")).string() + ".peer";
    // Error output is merged into the pipe, so a failure of the script turns up in the result and
    // not just on the console.
    const std::string command = std::string("python3 '") + LX_LXSP_CLIENT + "' '" + peer + "' '" + plan.string() + "' 2>&1";
    std::map<int, std::multiset<std::string>> received;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return received;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::istringstream words(line);
      int index = -1;
      std::string frame;
      // A line such as "2 00ff" is a frame of case 2; anything else is kept whole under -1. The
      // key is written out because a failed extraction can leave 0 in index, which is a real case.
      // The multiset ignores the order of frames within a case but counts repeats.
      if (words >> index >> frame) received[index].insert(frame);
      else received[-1].insert(line);
    }
    ::pclose(pipe);
    return received;
  }

  // The distributor buffers its log, so it is asked to write the buffer out first; otherwise the
  // newest lines could be absent from the file.
  std::string ComponentLog() {
    ComPtr<ILxComponent3Itf> component;
    LxStatus status = sLxSuccess;
    if (SUCCEEDED(m_devControl->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()))) {
      component->FlushLocalLogFileBuffer(&status);
    }
    std::ifstream in(m_userLocal / "logs" / "LxDistributor.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path m_userLocal;
  lx::bus::testing::BusTestEnvironment m_bus;
  // -1 marks a process that was not started.
  pid_t m_ctrlState = -1, m_thisLine = -1, m_otherLine = -1;
  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  ComPtr<ILxData> m_data;
  ComPtr<ILxRtrServer6Itf> m_rtrServer;
  ComPtr<ILxDevControl2Itf> m_devControl;
};

TEST_F(LxspEndToEnd, AControllerTakesOverTheSerialLineAndHearsTheChangesItAskedFor) {
  Bytes badChecksum = lx::lxsp::MakeFrame({0x10, kVideo, 0x00, 0x2A}, 0x5C, {});
  badChecksum.back() ^= 0xFF;
  // The frame is a fixed-size buffer, so the expectation below compares only its first FrameSize
  // bytes.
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
  // The message is evaluated only if the assertion fails, so at(-1) is not reached when the key is
  // absent.
  ASSERT_EQ(received.count(-1), 0u) << *received.at(-1).begin();
  // Case 1 brings two frames: the reply to the take and the report of the change, which case 0
  // asked for on destination 33. The physical take of case 3 changes destination 34, for which no
  // reports were requested, so it brings its reply alone. The tally of case 5 then shows both
  // takes, input 5 on output 1 and input 7 on output 2.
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
  // Output 2 of the physical take is destination 32 + 2 = 34, so this reads back as devices what
  // was taken once by device and once by output.
  ASSERT_EQ(m_devControl->GetXPTForDsts({{33, kVideo}, {34, kVideo}}, &xpt, &status), S_OK);
  ASSERT_EQ(xpt.size(), 2u);
  EXPECT_EQ(xpt[0].lSrcDevID, 5);
  EXPECT_EQ(xpt[1].lSrcDevID, 7);

  // An empty result means that no frame came and also that the controller printed no error, since
  // stray text would be held under -1.
  EXPECT_TRUE(RunController(kOtherHostPort, "", {{Request(0x5C, {}), 1.0}}).empty())
      << "the other host's interface is not this controller's";
  EXPECT_THAT(ComponentLog(), ::testing::HasSubstr("Starting LXSP Interface on COM5."));
  EXPECT_THAT(ComponentLog(), ::testing::Not(::testing::HasSubstr("COM6")));
}

}  // namespace
