// The tally expander object against a scripted expander (a process of its own on a loopback
// port) and an in-process distributor: inputs run their salvos as the panel's user once the
// states at start are known, however the replies arrive; outputs follow crosspoints; a silent
// device is renewed; stand-by and stop; and the checks before the object is used.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Database/testutils/TestSite.h"
#include "DeviceAddress.h"
#include "ExpanderLink.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "RecordingDistributor.h"
#include "Platform/Paths/InstallPaths.h"
#include "TallyExpanderPanel.h"
#include "TallyExpanders.h"
#include "Utilities/Core/SystemPath.h"
#include "testutils/ScriptedExpander.h"

namespace lx::panel {
namespace {

using testing::InputStates;
using testing::Outputs;
using testing::RecordingDistributor;
using testing::ScriptedExpander;
using SalvoRun = RecordingDistributor::SalvoRun;

constexpr std::int32_t kExpanderControlPoint = 9;
constexpr std::int32_t kBadAddressControlPoint = 10;
constexpr std::int32_t kOperator = 2;
constexpr std::int32_t kDestination = 40;
constexpr std::int32_t kExpanderPanel = 51;
constexpr std::int32_t kExpanderPath = 51;
constexpr std::int32_t kTallyFileType = 6;

// Inputs 1 to 3 (tallies 65 to 67) run salvos; input 4 takes, which the expander does not do.
// Output 1 is on while source 5 feeds the destination's video, output 2 while input 3 is on.
constexpr const char* kConfiguration =
    "COMMENT\ttest\nFILE_TYPE\tLXTALLYEXP\nVERSION\t1.0\nCONTROL_POINT\t9\n"
    "INPUT_OFF_ON\t65\t11\nINPUT_ON_OFF\t65\t21\nINPUT_OFF_ON\t66\t12\nINPUT_OFF_ON\t67\t13\n"
    "INPUT_OFF_ON\t68\t-14\t1\t40\nOUTPUT_RULE\t1\tROUTE 5 1 40 1\nOUTPUT_RULE\t2\tINPUT 3\n";

class TallyExpanderPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string skip;
    s_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip).release();
    const lx::demo::testing::TableRows rows = {
        {"ControlPoint",
         {{kExpanderControlPoint, 1, "E,127.0.0.1", "Tally expander"},
          {kBadAddressControlPoint, 1, "E,127.0.0.1/../../x", "Tally expander with a bad address"}}},
        {"Path", {{kExpanderPath, "\\quorvex\\ardo\\usersys\\live\\panels\\tally51.cfg", kTallyFileType}}},
        {"Panel", {{kExpanderPanel, "TALLY1", kOperator, 0, kExpanderPath, ""}}}};
    std::string error;
    ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*s_site->OpenOwner(), rows, &error), S_OK) << error;
    s_localDb = MakeComObject<CLxLocalDB>().Detach();
    ASSERT_TRUE(SUCCEEDED(s_localDb->InitializeDB()));
  }
  static void TearDownTestSuite() {
    s_localDb->Release();
    delete s_site;
  }

  void SetUp() override {
    m_folder = std::filesystem::path(s_site->InstallRoot()) /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(m_folder);
    m_expander = std::make_unique<ScriptedExpander>(m_folder);
    m_timing.port = m_expander->Port();
    // A cycle of 100 ms: six unanswered polls (the renewal) are then 0.6 s of silence, which a
    // scripted expander kept from the processor by the load of a parallel run does not reach.
    m_timing.readsPerCycle = 4;
    m_timing.readPauseMs = 25;
    m_timing.reconnectWaitMs = 50;
    m_timing.connectTimeoutMs = 2000;
    m_timing.standbyCycles = 40;
    m_distributor = MakeComObject<RecordingDistributor>();
  }

  void TearDown() override {
    if (m_panel) m_panel->Stop();
    m_panel = nullptr;
    m_expander.reset();
    std::filesystem::remove(LogPath());
  }

  TallyExpanderRecord Record(const std::string& configuration = kConfiguration) {
    const std::string path = (m_folder / "tally.cfg").string();
    std::ofstream(path, std::ios::binary) << configuration;
    return {path, 51, kOperator, "OPERATOR", "TALLY1"};
  }

  TallyExpanderServices Services() {
    return {m_distributor->Factory(), [](std::uint32_t, std::uint16_t, std::uint32_t) { return true; }};
  }

  ComPtr<CLxTallyExpanderPanel> Make(const TallyExpanderRecord& record) {
    return MakeComObject<CLxTallyExpanderPanel>(record, s_localDb, Services(), m_timing);
  }

  // Started, with the input states at start read: input 3 (on at start) has put output 2 on.
  void StartWithInputs(std::initializer_list<int> on) {
    m_expander->SetInputs(InputStates(on));
    m_panel = Make(Record());
    ASSERT_TRUE(m_panel->Usable()) << m_panel->FailureReason();
    m_panel->StartThread();
  }

  bool WaitForFrame(int connection, const std::string& frame) {
    return m_expander->WaitUntil([&](const ScriptedExpander::Journal& journal) {
      const auto frames = ScriptedExpander::Frames(journal, connection);
      return std::find(frames.begin(), frames.end(), frame) != frames.end();
    });
  }

  // The health and run-time role the component reports.
  static std::pair<LxComponentHealthState, LxComponentRunTimeRole> StateOf(ILxComponent3Itf* component) {
    LxComponentData data{};
    LxStatus status = sLxFailed;
    EXPECT_EQ(component->GetComponentData(&data, &status), S_OK);
    return {data.eHealthState, data.eRunTimeRole};
  }

  static std::string LogPath() { return GetSystemPath(kLxPathPanels, false) + "127.0.0.1_tally.log"; }
  std::string LogText() {
    m_panel->Log().FlushLogFile();
    std::ifstream in(LogPath());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static inline lx::demo::testing::TestSite* s_site = nullptr;
  static inline CLxLocalDB* s_localDb = nullptr;
  std::filesystem::path m_folder;
  std::unique_ptr<ScriptedExpander> m_expander;
  TallyExpanderTiming m_timing;
  ComPtr<RecordingDistributor> m_distributor;
  ComPtr<CLxTallyExpanderPanel> m_panel;
};

TEST_F(TallyExpanderPanelTest, InputsRunTheirSalvosAsThePanelsUserOnceTheStatesAtStartAreKnown) {
  StartWithInputs({1, 3});
  ASSERT_TRUE(WaitForFrame(1, Outputs({2})));
  EXPECT_TRUE(m_distributor->Salvos().empty()) << "inputs on at start ran their salvos again";

  // Each change runs its edge's salvo, however the replies arrive.
  struct Step {
    std::string mode;
    std::initializer_list<int> inputs;
    std::vector<SalvoRun> salvos;  // all so far
  };
  const Step steps[] = {
      {"answer", {2, 3}, {{kOperator, 21}, {kOperator, 12}}},  // input 1 off, input 2 on
      {"split", {1, 2, 3}, {{kOperator, 21}, {kOperator, 12}, {kOperator, 11}}},
      {"junk", {1, 2, 3, 4}, {{kOperator, 21}, {kOperator, 12}, {kOperator, 11}}},  // a take: nothing
      {"junk", {1, 2}, {{kOperator, 21}, {kOperator, 12}, {kOperator, 11}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.mode);
    m_expander->SetInputs(InputStates(step.inputs), step.mode);
    if (step.salvos.size() > m_distributor->Salvos().size()) {
      EXPECT_EQ(m_distributor->WaitForSalvos(step.salvos.size()), step.salvos);
    } else {
      // Input 3 off takes output 2 off: the states have been read.
      if (std::find(step.inputs.begin(), step.inputs.end(), 3) == step.inputs.end()) {
        EXPECT_TRUE(WaitForFrame(1, Outputs({})));
      }
    }
  }
  EXPECT_EQ(m_distributor->Salvos().size(), 3u);
  const std::string log = LogText();
  EXPECT_NE(log.find("Input 2 runs salvo 12 as user 2 (OPERATOR)."), std::string::npos) << log;
  EXPECT_NE(log.find("Input 3 was on when the expander was first read: salvo 13 is not run again."),
            std::string::npos) << log;
}

TEST_F(TallyExpanderPanelTest, AReconnectionKeepsTheInputStatesAndRunsOnlyWhatChanged) {
  StartWithInputs({1, 3});
  ASSERT_TRUE(WaitForFrame(1, Outputs({2})));
  m_expander->SetInputs(InputStates({1, 3}), "close");
  ASSERT_TRUE(m_expander->WaitUntil([](const auto& journal) { return ScriptedExpander::Count(journal, "closed 1"); }));
  m_expander->SetInputs(InputStates({1, 2, 3}));
  EXPECT_EQ(m_distributor->WaitForSalvos(1), (std::vector<SalvoRun>{{kOperator, 12}}));
  // Further polls of the new connection change nothing.
  ASSERT_TRUE(m_expander->WaitUntil([](const auto& journal) {
    const auto frames = ScriptedExpander::Frames(journal, 2);
    return std::count(frames.begin(), frames.end(), "RGS ") >= 3;
  }));
  EXPECT_EQ(m_distributor->Salvos().size(), 1u);
}

TEST_F(TallyExpanderPanelTest, OutputsFollowCrosspointsAndTheDevicesOwnStates) {
  m_distributor->SetCrosspoint(kDestination, 1, 5, false);
  StartWithInputs({});
  EXPECT_EQ(m_distributor->Registered().size(), 1u);
  // Right after the connection: reset, inputs on, the outputs from the current crosspoints.
  ASSERT_TRUE(m_expander->WaitUntil([](const auto& journal) { return ScriptedExpander::Frames(journal, 1).size() >= 3; }));
  const auto frames = ScriptedExpander::Frames(m_expander->Lines(), 1);
  EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + 3),
            (std::vector<std::string>{"RS ", "SGTX 1", Outputs({1})}));

  // A crosspoint change goes out at once.
  m_distributor->SetCrosspoint(kDestination, 1, 6, true);
  EXPECT_TRUE(WaitForFrame(1, Outputs({})));
  // States the device reports (in the same write as an input reply) are sent back with the
  // next full refresh.
  m_expander->SetState(R"({"mode": "answer", "grs": "0000001"})");
  EXPECT_TRUE(WaitForFrame(1, Outputs({7})));
}

TEST_F(TallyExpanderPanelTest, AChangeToldWhileTheCrosspointsAreReadIsNotUndoneByTheirAnswer) {
  // Source 5 lights output 1. The read at the reconnection answers it, but the router moves to 6
  // and says so before that answer is in: the older answer must not light the tally again.
  m_distributor->SetCrosspoint(kDestination, 1, 5, false);
  StartWithInputs({});
  ASSERT_TRUE(WaitForFrame(1, Outputs({1})));
  m_distributor->ChangeDuringNextRead(kDestination, 1, 6);
  m_expander->SetInputs(InputStates({}), "close");
  ASSERT_TRUE(m_expander->WaitUntil([](const auto& journal) { return ScriptedExpander::Count(journal, "closed 1"); }));
  m_expander->SetInputs(InputStates({}));
  // Settled once the new connection has been polled a few times.
  ASSERT_TRUE(m_expander->WaitUntil([](const auto& journal) {
    const auto frames = ScriptedExpander::Frames(journal, 2);
    return std::count(frames.begin(), frames.end(), "RGS ") >= 3;
  }));
  std::vector<std::string> outputs;
  for (const std::string& frame : ScriptedExpander::Frames(m_expander->Lines(), 2)) {
    if (frame.rfind("SRS ", 0) == 0) outputs.push_back(frame);
  }
  ASSERT_FALSE(outputs.empty());
  EXPECT_EQ(outputs.back(), Outputs({})) << "the older answer put the tally back";
}

TEST_F(TallyExpanderPanelTest, ASilentDeviceIsRenewedAfterSixPollsThenAfterFour) {
  m_expander->SetInputs(InputStates({}), "silent");
  m_panel = Make(Record());
  ASSERT_TRUE(m_panel->Usable()) << m_panel->FailureReason();
  m_panel->StartThread();
  ASSERT_TRUE(m_expander->WaitUntil([](const auto& journal) { return ScriptedExpander::Count(journal, "closed 2"); }));
  const auto journal = m_expander->Lines();
  for (const auto& [connection, polls] : {std::pair{1, 6}, std::pair{2, 4}}) {
    const auto frames = ScriptedExpander::Frames(journal, connection);
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "RGS "), polls) << "connection " << connection;
  }
}

// Its component state says so: standing by while the connection is left closed, active again
// once it connects.
TEST_F(TallyExpanderPanelTest, StandbyClosesTheConnectionForAWhile) {
  StartWithInputs({});
  ASSERT_TRUE(WaitForFrame(1, "SGTX 1"));
  EXPECT_EQ(StateOf(m_panel.Get()), std::pair(chsLxOK, rtrLxActive));
  EXPECT_EQ(m_panel->GoStandby(nullptr), E_POINTER);
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_panel->GoStandby(&status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(StateOf(m_panel.Get()), std::pair(chsLxOK, rtrLxStandby));
  EXPECT_TRUE(m_expander->WaitUntil([](const auto& journal) { return ScriptedExpander::Count(journal, "closed 1"); }));
  EXPECT_TRUE(m_expander->WaitUntil([](const auto& journal) { return ScriptedExpander::Count(journal, "connect 2"); }));
  EXPECT_TRUE(WaitForFrame(2, "SGTX 1"));
  EXPECT_EQ(StateOf(m_panel.Get()), std::pair(chsLxOK, rtrLxActive));
}

// A device that is not there is no healthy component.
TEST_F(TallyExpanderPanelTest, AnExpanderWhoseDeviceIsNotConnectedIsMissing) {
  m_expander.reset();  // nothing listens on the port: every attempt is refused
  m_panel = Make(Record());
  ASSERT_TRUE(m_panel->Usable()) << m_panel->FailureReason();
  m_panel->StartThread();
  EXPECT_EQ(StateOf(m_panel.Get()), std::pair(chsLxMissing, rtrLxActive));
  LxComponentData data{};
  LxErrSeverity severity = nesLxNoError;
  std::string host;
  std::string description;
  LxSystemTime roleTime{};
  LxSystemTime startTime{};
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_panel->GetComponentDataEx(&host, &data, &roleTime, &startTime, &severity, &description, &status), S_OK);
  EXPECT_EQ(data.eHealthState, chsLxMissing);
  EXPECT_NE(severity, nesLxNoError);
}

// The panel server's view of the expanders of its panel records: one is listed (as a panel and
// as a sub-component) while it is connected and answering; standing them down (as a standby
// controller does) closes the connection, and it is no longer listed.
TEST_F(TallyExpanderPanelTest, ExpandersAreListedWhileConnectedAndStandingThemDownClosesTheirConnections) {
  const std::string panels = lx::InstallRoot() + "/usersys/live/panels/";
  std::filesystem::create_directories(panels);
  std::ofstream(panels + "tally51.cfg", std::ios::binary) << kConfiguration;
  CLogFileManager2 log;
  CTallyExpanders expanders(Services(), m_timing);
  expanders.Start(ComPtr<ILxLocalDB6Itf>(s_localDb), log);
  ASSERT_TRUE(expanders.WaitForStartup(10000));
  ASSERT_EQ(expanders.Count(), 1u);
  ASSERT_TRUE(WaitForFrame(1, "SGTX 1"));

  const std::vector<CTallyExpanders::Listing> listed = expanders.PresentExpanders();
  ASSERT_EQ(listed.size(), 1u);
  const std::vector<ComPtr<ILxComponent3Itf>> components = expanders.PresentComponents();
  ASSERT_EQ(components.size(), 1u);
  EXPECT_EQ(StateOf(components[0].Get()), std::pair(chsLxOK, rtrLxActive));
  EXPECT_EQ(listed[0].record.panelId, kExpanderPanel);
  EXPECT_EQ(listed[0].record.panelName, "TALLY1");
  EXPECT_EQ(listed[0].record.userName, "OPERATOR");
  EXPECT_EQ(listed[0].address, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(listed[0].logPath, LogPath());

  expanders.GoStandby();
  EXPECT_TRUE(m_expander->WaitUntil([](const auto& journal) { return ScriptedExpander::Count(journal, "closed 1"); }));
  EXPECT_TRUE(expanders.PresentExpanders().empty());
  EXPECT_TRUE(expanders.PresentComponents().empty());
  EXPECT_EQ(StateOf(components[0].Get()), std::pair(chsLxOK, rtrLxStandby)) << "the component held still answers";
  expanders.Stop();
}

TEST_F(TallyExpanderPanelTest, StopEndsTheWaitBetweenConnectionAttemptsAndCancelsTheNotifications) {
  m_expander.reset();  // nothing listens on the port any more: every attempt is refused
  m_timing.reconnectWaitMs = 600000;
  m_panel = Make(Record());
  ASSERT_TRUE(m_panel->Usable()) << m_panel->FailureReason();
  m_panel->Log().SetLogMode(llmLxVerboseDebug);
  m_panel->StartThread();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LogText().find("Socket error [10061]") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(LogText().find("Socket error [10061]"), std::string::npos);
  const auto before = std::chrono::steady_clock::now();
  m_panel->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10)) << "the thread's wait was not ended";
  EXPECT_NE(LogText().find("Thread stopped by itself -- Tally Expander Thread"), std::string::npos);
  EXPECT_EQ(m_distributor->Cancels(), 1);
}

TEST_F(TallyExpanderPanelTest, AnExpanderIsNotUsedWithoutItsConfigurationDistributorAddressOrDevice) {
  struct Case {
    const char* what;
    std::string configuration;
    bool distributor;
    bool reachable;
  };
  const std::string good = kConfiguration;
  const Case cases[] = {
      {"wrong version", "FILE_TYPE\tLXTALLYEXP\nVERSION\t2.0\nCONTROL_POINT\t9\n", true, true},
      {"bad address", "FILE_TYPE\tLXTALLYEXP\nVERSION\t1.0\nCONTROL_POINT\t10\n", true, true},
      {"unknown control point", "FILE_TYPE\tLXTALLYEXP\nVERSION\t1.0\nCONTROL_POINT\t99\n", true, true},
      {"no distributor", good, false, true},
      {"device does not answer", good, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TallyExpanderServices services{m_distributor->Factory(), [&c](std::uint32_t, std::uint16_t, std::uint32_t) {
                                     return c.reachable;
                                   }};
    if (!c.distributor) services.createDistributor = [](ComPtr<ILxDevControl2Itf>*) { return E_FAIL; };
    auto panel = MakeComObject<CLxTallyExpanderPanel>(Record(c.configuration), s_localDb, services, m_timing);
    EXPECT_FALSE(panel->Usable());
    EXPECT_FALSE(panel->FailureReason().empty());
    panel->StartThread();  // does nothing
    panel->Stop();
  }
  auto missing = Make({(m_folder / "missing.cfg").string(), 51, kOperator, "OPERATOR", "TALLY1"});
  EXPECT_FALSE(missing->Usable());
  EXPECT_EQ(missing->FailureReason(), "Failed to open configuration file " + (m_folder / "missing.cfg").string());
}

TEST(ExpanderReachability, ATcpConnectionStandsInForAnEcho) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t port = ntohs(address.sin_port);
  EXPECT_FALSE(tallyexp::TcpConnects(htonl(INADDR_LOOPBACK), port, 500)) << "not listening yet";
  listen(listener, 1);
  EXPECT_TRUE(tallyexp::TcpConnects(htonl(INADDR_LOOPBACK), port, 500));
  close(listener);
}

}  // namespace
}  // namespace lx::panel
