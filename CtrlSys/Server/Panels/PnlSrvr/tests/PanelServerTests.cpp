// The panel server driven by scripted panels over UDP: start-up handshake and its refusals,
// presses reaching the panel object, bad datagrams, silent panels, renumbering, standby.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

#include "Utilities/Core/ModuleVersionInfo.h"
#include "testutils/PanelServerFixture.h"
#include "testutils/ScriptedPanel.h"
#include "testutils/ScriptedTextPanel.h"

namespace lx::panel::testing {
namespace {

using namespace std::chrono_literals;

// The short display form of an error: block list 01 01 01, 16 characters, 4 attribute bytes.
std::vector<std::uint8_t> ShortError(const std::string& text16) {
  std::vector<std::uint8_t> payload = {1, 1, 1, 0, 16, 0, 0, 0, 0};
  payload.insert(payload.end(), text16.begin(), text16.end());
  return payload;
}

class PanelServerTest : public PanelServerFixture {
 protected:
  // Polls from the start, every 30 ms: a silent panel is dropped within a fifth of a second.
  void StartPollingFast() {
    m_settings.firstPollDelayMs = 0;
    m_settings.pollPeriodMs = 30;
    m_settings.pollSpacingMs = 0;
    StartServer();
  }
  // The studio and news panels announced and running.
  bool StartBoth(const ScriptedPanel& studio, const ScriptedPanel& news) {
    studio.Announce(kStudioPanel, kType4702);
    news.Announce(kNewsPanel, kType4702);
    return Running({kStudioPanel, kNewsPanel});
  }
};

TEST_F(PanelServerTest, KnownPanelIsAcknowledgedStartsAndItsPressesReachItsObject) {
  StartServer();
  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  const auto ack = panel.WaitFor(260);
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->payload, (std::vector<std::uint8_t>{0x12, 0x34, 0, 0, 0, 0}));
  ASSERT_TRUE(Running({kStudioPanel}));

  panel.Send(304, {5}, 0x0102);
  const auto pressAck = panel.WaitFor(260);
  ASSERT_TRUE(pressAck);
  EXPECT_EQ(pressAck->payload, (std::vector<std::uint8_t>{0x01, 0x02, 0, 0, 0, 0}));
  ASSERT_TRUE(WaitUntil([&] { return !m_recorder.Presses().empty(); }));
  EXPECT_EQ(m_recorder.Presses(), (std::vector<std::pair<std::int32_t, std::uint8_t>>{{kStudioPanel, 5}}));

  const std::vector<LxPanelData3> panels = m_server->PanelData();
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0].m_lArdoPanelAddress, kStudioPanel);
  EXPECT_EQ(panels[0].m_eModel, pmLx4702);
  EXPECT_EQ(panels[0].m_tbsPanelName, "STUDIO A");
  EXPECT_EQ(panels[0].m_tbsConfigPath, m_configFolder + "p7.cfg");
  EXPECT_EQ(m_controller.cleared, std::vector<std::int32_t>{kStudioPanel});
}

// A panel is drawn while it starts, so its first press can come as it joins the running panels,
// and so can its start-up announced again. Pressed in bursts while it comes up, start-up after
// start-up, with the panel table read by other threads meanwhile, the panel has every press
// acknowledged and run by its object, and each start-up starts one object.
TEST_F(PanelServerTest, EveryPressAsAPanelComesUpIsAcknowledgedAndRun) {
  constexpr int kStartUps = 200;
  constexpr int kBurst = 8;
  constexpr int kBurstsPerStartUp = 16;  // at most half of what a panel's queue holds wait for it
  StartServer();
  ScriptedPanel panel(ServerPort());
  struct TableReaders {  // stopped however the case ends
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    ~TableReaders() {
      done = true;
      for (std::thread& thread : threads) thread.join();
    }
  } readers;
  for (int i = 0; i < 3; ++i) {
    readers.threads.emplace_back([&] {
      while (!readers.done) m_server->RunningPanelIds();
    });
  }
  std::uint16_t seq = 0x4000;  // apart from the announcement's 0x1234, and no wrap
  std::size_t pressed = 0;
  std::set<std::uint16_t> unanswered;
  int startUp = 0;
  for (; startUp < kStartUps && unanswered.empty(); ++startUp) {
    panel.Announce(kStudioPanel, kType4702);
    ASSERT_TRUE(panel.WaitFor(260)) << "start-up " << startUp;
    for (int burst = 0; burst < kBurstsPerStartUp && unanswered.empty(); ++burst) {
      const bool running = !m_server->RunningPanelIds().empty();
      panel.Announce(kStudioPanel, kType4702);  // acknowledged only
      for (int i = 0; i < kBurst; ++i) {
        unanswered.insert(++seq);
        panel.Send(304, {3}, seq);
      }
      pressed += kBurst;
      while (!unanswered.empty()) {
        const std::optional<Datagram> ack = panel.WaitFor(260, 2s);
        if (!ack) break;
        if (ack->payload.size() < 2) continue;
        unanswered.erase(static_cast<std::uint16_t>(ack->payload[0] << 8 | ack->payload[1]));
      }
      if (running) break;  // one burst once it runs
    }
    if (!unanswered.empty()) break;
    ASSERT_TRUE(Running({kStudioPanel})) << "start-up " << startUp;
    ASSERT_TRUE(WaitUntil([&] { return m_recorder.Presses().size() == pressed; })) << "start-up " << startUp;
    ASSERT_EQ(m_server->ShutdownPanel(kStudioPanel), S_OK);
  }
  EXPECT_EQ(unanswered, std::set<std::uint16_t>{}) << "unacknowledged presses at start-up " << startUp;
  EXPECT_TRUE(WaitUntil([&] { return m_recorder.Presses().size() == pressed; }));
  EXPECT_EQ(m_recorder.Initialised().size(), static_cast<std::size_t>(startUp)) << "objects started";
}

// A sub-panel reaches its master's object while the master runs; a held object outlives the
// master's shut-down.
TEST_F(PanelServerTest, ARunningPanelsObjectIsLentWhileItRuns) {
  StartServer();
  EXPECT_EQ(m_server->GetPanelById(kStudioPanel), nullptr);
  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  const std::shared_ptr<CLx470xPanel> held = m_server->GetPanelById(kStudioPanel);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Params().panelId, kStudioPanel);
  EXPECT_EQ(m_server->GetPanelById(kNewsPanel), nullptr);
  ASSERT_EQ(m_server->ShutdownPanel(kStudioPanel), S_OK);
  ASSERT_TRUE(Running({}));
  EXPECT_EQ(m_server->GetPanelById(kStudioPanel), nullptr);
  EXPECT_EQ(held->Params().panelId, kStudioPanel);
}

struct RefusedStartup {
  const char* name;
  std::int32_t panelId;
  std::optional<std::uint8_t> typeCode;
  bool acknowledged;
  std::string display;
  LxPanelNetworkError error;
};

class PanelServerRefusalTest : public PanelServerFixture, public ::testing::WithParamInterface<RefusedStartup> {};

TEST_P(PanelServerRefusalTest, RefusedStartupShowsItsWordAndRecordsTheError) {
  const RefusedStartup& c = GetParam();
  StartServer();
  ScriptedPanel panel(ServerPort());
  panel.Announce(c.panelId, c.typeCode);
  const auto first = panel.Receive(5s);
  ASSERT_TRUE(first);
  if (c.acknowledged) {
    EXPECT_EQ(first->code, 260);
  }
  const auto shown = c.acknowledged ? panel.WaitFor(289) : first;
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->code, 289);
  EXPECT_EQ(shown->payload, ShortError(c.display));
  EXPECT_TRUE(m_server->RunningPanelIds().empty());
  const std::vector<LxPanelNetworkErrorData> errors = m_server->NetworkErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].m_lIPAddress, static_cast<std::int32_t>(panel.Address()));
  EXPECT_EQ(errors[0].m_lArdoPanelAddress, c.panelId);
  EXPECT_EQ(errors[0].m_eNetworkError, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelServerRefusalTest,
    ::testing::Values(RefusedStartup{"unknown_id", 42, kType4702, false, "NoConfig      42", pneLxBadID},
                      RefusedStartup{"missing_config_file", kMissingFilePanel, kType4702, true, "Bad CNFG       8",
                                     pneLxBadConfig},
                      RefusedStartup{"no_type_byte", kStudioPanel, std::nullopt, true, "Bad CNFG       7",
                                     pneLxBadConfig},
                      RefusedStartup{"model_without_class", kStudioPanel, 14, true, "Bad CNFG       7", pneLxBadConfig}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelServerTest, FullScreenPanelGetsTheEightLineForm) {
  StartServer();
  ScriptedPanel panel(ServerPort());
  panel.Announce(42, 5);  // a 4701
  const auto shown = panel.WaitFor(289);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->payload.size(), 425u);
  EXPECT_EQ(std::vector<std::uint8_t>(shown->payload.begin(), shown->payload.begin() + 5),
            (std::vector<std::uint8_t>{1, 1, 1, 0x01, 0x50}));
  const std::string text(shown->payload.begin() + 89, shown->payload.end());
  EXPECT_EQ(text.substr(42, 9), std::string("NoConfig") + '\0');
  EXPECT_EQ(text.substr(84, 9), std::string("      42") + '\0');
}

TEST_F(PanelServerTest, SecondPanelClaimingARunningIdIsToldDuplicate) {
  StartServer();
  ScriptedPanel first(ServerPort());
  first.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  ScriptedPanel second(ServerPort(), "127.0.0.2");
  second.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(second.WaitFor(260));
  const auto shown = second.WaitFor(289);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->payload, ShortError("Dupl ID        7"));
  const std::vector<LxPanelNetworkErrorData> errors = m_server->NetworkErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].m_lIPAddress, static_cast<std::int32_t>(second.Address()));
  EXPECT_EQ(errors[0].m_eNetworkError, pneLxDuplicateID);
  EXPECT_EQ(m_server->RunningPanelIds(), std::vector<std::int32_t>{kStudioPanel});
}

// Any sender can make up addresses: what is kept per address is bounded, and an address is
// refused at most once a period.
TEST_F(PanelServerTest, ForgedSendersGrowNoTableAndDrawOneRefusalAPeriod) {
  m_settings.session.trackedPeerLimit = 2;
  m_settings.addressTableLimit = 2;
  m_settings.refusalPeriodMs = 3'600'000;
  StartServer();
  std::vector<std::unique_ptr<ScriptedPanel>> senders;
  for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    senders.push_back(std::make_unique<ScriptedPanel>(ServerPort(), address));
    senders.back()->Announce(42, kType4702);
    ASSERT_TRUE(WaitUntil([&] { return m_server->Session()->Counters().received.datagrams == senders.size(); }));
  }
  EXPECT_TRUE(senders[0]->WaitFor(289));
  EXPECT_TRUE(senders[1]->WaitFor(289));
  EXPECT_LE(m_server->NetworkErrors().size(), 2u);
  Traffic traffic;
  EXPECT_TRUE(m_server->Session()->TrafficFrom(senders[1]->Address(), &traffic));
  EXPECT_FALSE(m_server->Session()->TrafficFrom(senders[3]->Address(), &traffic));
  EXPECT_GE(m_server->Session()->Counters().untrackedDatagrams, 2u);
  senders[0]->Announce(42, 5);  // a forged full-screen start-up again: no second 425-byte reply
  EXPECT_FALSE(senders[0]->WaitFor(289, 500ms));
}

TEST_F(PanelServerTest, BadDatagramsAreDroppedAndCountedAndTheSessionGoesOn) {
  StartServer();
  ScriptedPanel panel(ServerPort());
  std::vector<std::uint8_t> oversize = {0, 1, 0x01, 0x31, 0, 0, 0x01, 0xF1};  // 497 announced and sent
  oversize.resize(8 + 497, 0);
  panel.SendRaw({0x12, 0x34});                                     // shorter than the header
  panel.SendRaw(oversize);
  panel.SendRaw({0, 1, 0x01, 0x30, 0, 0, 0, 20, 1, 2, 3, 4});     // 20 announced, 4 sent
  panel.SendRaw({0, 1, 0x03, 0xE7, 0, 0, 0, 0});                   // code 999
  panel.Announce(42, kType4702);
  ASSERT_TRUE(panel.WaitFor(289));
  const SessionCounters counters = m_server->Session()->Counters();
  EXPECT_EQ(counters.decoded[static_cast<std::size_t>(DecodeResult::kShort)], 1u);
  EXPECT_EQ(counters.decoded[static_cast<std::size_t>(DecodeResult::kOversize)], 1u);
  EXPECT_EQ(counters.decoded[static_cast<std::size_t>(DecodeResult::kLengthMismatch)], 1u);
  EXPECT_EQ(counters.decoded[static_cast<std::size_t>(DecodeResult::kUnknownCode)], 1u);
  EXPECT_EQ(counters.decoded[static_cast<std::size_t>(DecodeResult::kMessage)], 1u);
}

TEST_F(PanelServerTest, SilentPanelIsPolledThenDroppedWithTheControllerFault) {
  StartPollingFast();
  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  const auto poll = panel.WaitFor(288);
  ASSERT_TRUE(poll);
  EXPECT_EQ(poll->payload, std::vector<std::uint8_t>{1});
  ASSERT_TRUE(Running({}));
  EXPECT_EQ(m_controller.Posted(), std::vector<std::int32_t>{kStudioPanel});
  const std::vector<LxPanelNetworkErrorData> errors = m_server->NetworkErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].m_eNetworkError, pneLxDroppedPanel);

  // Back on the network, it starts again and its error is gone.
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(WaitUntil([&] { return m_server->NetworkErrors().empty(); }));
}

// The demo's scripted text panel stays on line between the steps of its script.
TEST_F(PanelServerTest, TheScriptedTextPanelAnswersPollsBetweenItsCommands) {
  StartPollingFast();
  ScriptedTextPanel panel(ServerPort());
  ASSERT_EQ(panel.Command("announce 7 6"), "ok");
  ASSERT_TRUE(Running({kStudioPanel}));
  std::this_thread::sleep_for(1s);  // an idle step, far longer than five missed polls
  EXPECT_EQ(m_server->RunningPanelIds(), std::vector<std::int32_t>{kStudioPanel});
  EXPECT_TRUE(m_controller.Posted().empty());
}

TEST_F(PanelServerTest, PanelThatAnswersItsPollsStays) {
  StartPollingFast();
  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  for (int i = 0; i < 12; ++i) {  // twice the passes that drop a silent panel
    ASSERT_TRUE(panel.WaitFor(288));
    panel.Send(260, {0, 0, 0, 0, 0, 0});
  }
  EXPECT_EQ(m_server->RunningPanelIds(), std::vector<std::int32_t>{kStudioPanel});
  EXPECT_TRUE(m_controller.Posted().empty());
}

TEST_F(PanelServerTest, RenumberedPanelIsToldItsNewIdAndRestartsUnderIt) {
  StartServer();
  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  m_server->ChangePanelID(kStudioPanel, kNewsPanel);
  const auto renumber = panel.WaitFor(291);
  ASSERT_TRUE(renumber);
  EXPECT_EQ(renumber->payload, (std::vector<std::uint8_t>{0, 0, 0, kNewsPanel}));
  ASSERT_TRUE(Running({kNewsPanel}));
  EXPECT_EQ(m_recorder.Initialised(), (std::vector<std::int32_t>{kStudioPanel, kNewsPanel}));
}

TEST_F(PanelServerTest, RenumberingToAnIdWithoutRecordShowsNoConfig) {
  StartServer();
  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  m_server->ChangePanelID(kStudioPanel, 42);
  const auto shown = panel.WaitFor(289);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->payload, ShortError("NoConfig      42"));
  EXPECT_TRUE(m_server->RunningPanelIds().empty());
}

TEST_F(PanelServerTest, ReloadOfPanelsThatDependOnEachOtherEnds) {
  StartServer();
  ScriptedPanel studio(ServerPort());
  ScriptedPanel news(ServerPort(), "127.0.0.3");
  ASSERT_TRUE(StartBoth(studio, news));
  {
    std::lock_guard guard(m_recorder.lock);
    m_recorder.dependents = {{kStudioPanel, kNewsPanel}, {kNewsPanel, kStudioPanel}};
  }
  EXPECT_EQ(m_server->ReloadPanelConfig(kStudioPanel), S_OK);
  ASSERT_TRUE(Running({kStudioPanel, kNewsPanel}));
  EXPECT_EQ(m_recorder.Initialised().size(), 4u);  // each started once more
}

TEST_F(PanelServerTest, StandbyLastsWhileTheControllerIsStandbyAndEndsWhenItIsActive) {
  StartServer();
  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  m_controller.active = false;
  m_server->GoStandby();
  EXPECT_TRUE(m_server->RunningPanelIds().empty());
  // Several worker periods: the role stays standby while the controller is.
  EXPECT_FALSE(WaitUntil([&] { return m_server->Role() == rtrLxActive; }, 500ms));
  m_controller.active = true;
  EXPECT_TRUE(WaitUntil([&] { return m_server->Role() == rtrLxActive; }));
}

TEST_F(PanelServerTest, MessagesOnAStandbyControllerAreDroppedAndEndTheRunningPanels) {
  StartServer();
  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  m_controller.active = false;
  panel.Send(304, {3});
  ASSERT_TRUE(Running({}));
  EXPECT_TRUE(m_recorder.Presses().empty());
}

TEST_F(PanelServerTest, RestartOfEveryPanelGoesToEachPanelsOwnAddressAndEndsThem) {
  StartServer();
  ScriptedPanel studio(ServerPort());
  ScriptedPanel news(ServerPort(), "127.0.0.3");
  ASSERT_TRUE(StartBoth(studio, news));
  EXPECT_EQ(m_server->IPRestartPanel(0xFFFFFFFFu), S_OK);
  EXPECT_TRUE(studio.WaitFor(297));
  EXPECT_TRUE(news.WaitFor(297));
  EXPECT_TRUE(m_server->RunningPanelIds().empty());
}

TEST_F(PanelServerTest, ProgramUpdateCarriesTheAccountToThePanelAndNotIntoTheLog) {
  const std::string logFile = ::testing::TempDir() + "PanelUpdate.log";
  ASSERT_EQ(m_log.OpenLog(CModuleVersionInfo("LxCPServer"), "PanelSrv", logFile, llmLxVerboseDebug), sLxSuccess);
  StartServer();
  ScriptedPanel panel(ServerPort());
  panel.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  EXPECT_EQ(m_server->UpdatePanel(kStudioPanel, 0x0A00000A, 2, 3, "bin\\p.bin", "ftpuser", "s3cr3t-pw"), S_OK);
  EXPECT_EQ(m_server->IPUpdatePanel(panel.Address(), 1, 2, 3, std::string(256, 'x'), "u", "p"), E_INVALIDARG);
  m_log.FlushLogFile();
  std::ifstream in(logFile);
  const std::string logged((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(logged.find("UpdatePanel() for panel 7"), std::string::npos);
  EXPECT_EQ(logged.find("s3cr3t-pw"), std::string::npos);
  EXPECT_EQ(logged.find("ftpuser"), std::string::npos);
  m_log.CloseLogFile(true);
}

TEST(UpdatePayloadTest, ProcessorSoftwareServerAddressAsHeldThenThreeCountedTexts) {
  const std::uint32_t server = 0x0A00000Bu;  // as the caller holds it: bytes 0B 00 00 0A in memory
  EXPECT_EQ(UpdatePayload(0x102, 0x203, server, "ab", "u", ""),
            (std::vector<std::uint8_t>{0x02, 0x03, 0x0B, 0x00, 0x00, 0x0A, 2, 'a', 'b', 1, 'u', 0}));
}

TEST_F(PanelServerTest, MessageTooLongForADatagramIsRefusedAndStaysWithTheCaller) {
  StartServer();
  PanelMsgPtr msg = MakePanelMsg(289, 0x0100007F, 5000, std::vector<std::uint8_t>(537, 0));  // 545 bytes in all
  EXPECT_EQ(m_server->Session()->SendLxMsg(msg), E_INVALIDARG);
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->payload.size(), 537u);
  EXPECT_EQ(m_server->Session()->Counters().oversizeSends, 1u);
}

TEST_F(PanelServerTest, SuspendedStackClientIsShutDownWithoutWaitingForItsServer) {
  StartServer();
  ScriptedPanel client(ServerPort());
  client.Announce(kStudioPanel, kType4746);  // a 4746 client: waits for its 4742 server's release
  ASSERT_TRUE(Running({kStudioPanel}));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(m_server->ShutdownPanel(kStudioPanel), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_TRUE(m_server->RunningPanelIds().empty());
}

// A client suspended until its server releases it, and a server that releases its clients
// first, take no press meanwhile: what was pressed then is dropped, not run when they are ready.
TEST_F(PanelServerTest, PressesMadeBeforeASuspendedClientIsReleasedAreDropped) {
  StartServer();
  ScriptedPanel client(ServerPort());
  client.Announce(kStudioPanel, kType4746);
  ASSERT_TRUE(Running({kStudioPanel}));
  client.Send(304, {3});
  client.Send(304, {5});
  std::this_thread::sleep_for(200ms);
  m_server->Stack().CreateStartupEvent(kStudioPanel);
  ASSERT_TRUE(m_server->Stack().Release(kStudioPanel));
  std::this_thread::sleep_for(300ms);  // the panel's thread goes on
  client.Send(304, {4});
  ASSERT_TRUE(WaitUntil([&] { return !m_recorder.Presses().empty(); }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(m_recorder.Presses(), (std::vector<std::pair<std::int32_t, std::uint8_t>>{{kStudioPanel, 4}}));
}

// A 4742 server releases its clients one after another, each after its delay, while its own
// panel, drawn and working by then, runs its presses at once: none waits for the releases.
TEST_F(PanelServerTest, A4742ServerRunsItsPressesWhileItReleasesItsClients) {
  constexpr std::uint8_t kType4742 = 17;
  constexpr std::int32_t kReleaseDelayCount = 8;  // 4 s
  m_models.Register("4742", [this] { return std::make_unique<RecordingPanel>(m_recorder, kBehaviour4742Server); });
  StartServer();
  m_server->Stack().AddDependency(kStudioPanel, {kNewsPanel, kReleaseDelayCount});
  m_server->Stack().CreateStartupEvent(kNewsPanel);
  ScriptedPanel panel(ServerPort());
  const auto started = std::chrono::steady_clock::now();
  panel.Announce(kStudioPanel, kType4742);
  ASSERT_TRUE(Running({kStudioPanel}));
  panel.Send(304, {3});
  EXPECT_TRUE(WaitUntil([&] { return !m_recorder.Presses().empty(); }, 2s)) << "the press waited for the release";
  lx::Event stop{true};
  const std::shared_ptr<lx::Event> release = m_server->Stack().WaitForStartupEvent(kNewsPanel, 0, stop);
  ASSERT_TRUE(release);
  EXPECT_TRUE(release->Wait(10000)) << "the client was never released";
  EXPECT_GE(std::chrono::steady_clock::now() - started, 4s) << "the client was released before its delay";
  EXPECT_EQ(m_recorder.Presses(), (std::vector<std::pair<std::int32_t, std::uint8_t>>{{kStudioPanel, 3}}));
}

// A model whose start-up hangs, as on a distributor that does not answer, until the test lets
// it go; it counts the stops of its objects.
class HangingStartupPanel final : public CLx470xPanel {
 public:
  HangingStartupPanel(std::shared_ptr<lx::Event> release, std::shared_ptr<std::atomic<int>> stops)
      : m_release(std::move(release)), m_stops(std::move(stops)) {}
  bool Initialize(const LxPanelStartParams& params) override {
    m_release->Wait(20000);
    return CLx470xPanel::Initialize(params);
  }
  void Stop() override {
    ++*m_stops;
    CLx470xPanel::Stop();
  }

 private:
  std::shared_ptr<lx::Event> m_release;
  std::shared_ptr<std::atomic<int>> m_stops;
};

class HangingStartupTest : public PanelServerTest {
 protected:
  static constexpr std::uint8_t kTypeHanging = 7;  // a 4703

  void SetUp() override {
    PanelServerTest::SetUp();
    m_models.Register("4703", [this] { return std::make_unique<HangingStartupPanel>(m_release, m_stops); });
    StartServer();
  }
  void TearDown() override {
    m_release->Set();
    PanelServerTest::TearDown();
  }

  std::shared_ptr<lx::Event> m_release = std::make_shared<lx::Event>(true);
  std::shared_ptr<std::atomic<int>> m_stops = std::make_shared<std::atomic<int>>(0);
};

TEST_F(HangingStartupTest, OtherPanelsAreServedWhileOneStartUpHangs) {
  ScriptedPanel slow(ServerPort(), "127.0.0.3");
  slow.Announce(kNewsPanel, kTypeHanging);
  ASSERT_TRUE(slow.WaitFor(260));
  ScriptedPanel studio(ServerPort());
  studio.Announce(kStudioPanel, kType4702);
  ASSERT_TRUE(Running({kStudioPanel}));
  studio.Send(304, {3});
  EXPECT_TRUE(WaitUntil([&] { return !m_recorder.Presses().empty(); }));
  slow.Announce(kNewsPanel, kTypeHanging);  // its start-up is under way: acknowledged, not doubled
  EXPECT_TRUE(slow.WaitFor(260));
  m_release->Set();
  EXPECT_TRUE(Running({kStudioPanel, kNewsPanel}));
}

// A panel shut down while it starts does not come up; the shut-down waits a bounded time.
TEST_F(HangingStartupTest, APanelShutDownWhileItStartsStaysDown) {
  ScriptedPanel slow(ServerPort(), "127.0.0.3");
  slow.Announce(kNewsPanel, kTypeHanging);
  ASSERT_TRUE(slow.WaitFor(260));
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(m_server->ShutdownPanel(kNewsPanel), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 8s);
  m_release->Set();
  EXPECT_TRUE(WaitUntil([&] { return m_stops->load() == 1; }));
  EXPECT_TRUE(m_server->RunningPanelIds().empty());
}

TEST_F(HangingStartupTest, APanelStartingWhenTheControllerGoesStandbyStaysDown) {
  ScriptedPanel slow(ServerPort(), "127.0.0.3");
  slow.Announce(kNewsPanel, kTypeHanging);
  ASSERT_TRUE(slow.WaitFor(260));
  m_controller.active = false;
  m_release->Set();
  EXPECT_TRUE(WaitUntil([&] { return m_stops->load() == 1; }));
  EXPECT_TRUE(m_server->RunningPanelIds().empty());
}

// A port another program holds is bound once it is free; until then the session says so (the
// panel server then reports marginal health).
TEST(SessionTest, APortHeldByAnotherProgramIsBoundOnceFree) {
  const int holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  socklen_t length = sizeof local;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&local), &length);
  SessionSettings settings = LoopbackPanelServerSettings().session;
  settings.receivePort = ntohs(local.sin_port);
  CLogFileManager2 log;
  CLxSession session(&log, settings);
  std::string error;
  ASSERT_TRUE(session.Open(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(session.SocketsBound());
  ::close(holder);
  EXPECT_TRUE(WaitUntil([&] { return session.SocketsBound(); }));
  EXPECT_EQ(session.ReceivePort(), ntohs(local.sin_port));
  session.Close();
}

// More messages than the network loop sends at one turn all go out, in the order queued.
TEST(SessionTest, ABurstOfMessagesGoesOutWholeAndInOrder) {
  CLogFileManager2 log;
  CLxSession session(&log, LoopbackPanelServerSettings().session);
  std::string error;
  ASSERT_TRUE(session.Open(&error)) << error;
  ScriptedPanel panel(session.ReceivePort());
  constexpr int kMessages = 130;  // past two turns of the sender, within the panel socket's buffer
  for (int i = 0; i < kMessages; ++i) {
    PanelMsgPtr msg = MakePanelMsg(289, panel.Address(), panel.Port(), {static_cast<std::uint8_t>(i)});
    ASSERT_EQ(session.SendLxMsg(msg), S_OK);
  }
  for (int i = 0; i < kMessages; ++i) {
    const auto datagram = panel.Receive(5s);
    ASSERT_TRUE(datagram) << "message " << i << " did not come";
    EXPECT_EQ(datagram->payload, std::vector<std::uint8_t>{static_cast<std::uint8_t>(i)});
  }
  // The sender counts a datagram once its send has returned, which may be after the panel read it.
  EXPECT_TRUE(WaitUntil([&] { return session.Counters().sent.datagrams >= static_cast<std::uint64_t>(kMessages); }));
  EXPECT_EQ(session.Counters().sent.datagrams, static_cast<std::uint64_t>(kMessages));
  session.Close();
}

TEST(SocketQueueTest, FullQueueRefusesAndCountsAndTheRecordStaysWithTheCaller) {
  CSocketQ queue(2);
  for (int i = 0; i < 2; ++i) {
    PanelMsgPtr msg = MakePanelMsg(304, 1, 2);
    EXPECT_TRUE(queue.Enqueue(msg));
    EXPECT_FALSE(msg);
  }
  PanelMsgPtr third = MakePanelMsg(304, 1, 3);
  EXPECT_FALSE(queue.Enqueue(third));
  ASSERT_TRUE(third);
  EXPECT_EQ(queue.Drops(), 1u);
  EXPECT_EQ(queue.Dequeue()->port, 2);
  EXPECT_EQ(queue.Count(), 1u);
}

}  // namespace
}  // namespace lx::panel::testing
