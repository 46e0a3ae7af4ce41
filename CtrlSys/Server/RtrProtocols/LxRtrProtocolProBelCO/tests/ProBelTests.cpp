// The Probel plug-in: its init string, addressing and reply handling, and the plug-in against the
// SW-P-08 and SW-P-02 router simulator on TCP and on a serial line, directly, through its COM
// object and through the router server's model.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LxRtrProtocolProBelCO/RtrProtocolProBel.h"
#include "RtrProtocolFramework/testutils/RouterSim.h"
#include "Utilities/SwpProtocol/SwpController.h"

namespace {

using lx::probel::Addressing;
using lx::probel::AddressingMode;
using lx::probel::DumpKind;
using lx::testing::RouterSim;
using lx::testing::WaitUntil;

// Each row aims at one limit. "T=500" is under the minimum and gives the default, "T=25000" is cut
// to four digits, "HB=-20" holds no number, and "TD=0" is a valid value that turns dumps off.
// "!485" counts on a serial line but not after "E,", and a last field of 3 is a factor while -4 is
// not.
TEST(ProBelInitString, OptionsAndTheirLimits) {
  struct Case {
    const char* init;
    std::uint32_t timeout, heartbeat, dumps, factor;
    bool swp08, rs485;
  } cases[] = {
      {"E,10.1.1.5:2000,!P8", 1000, 500, 5, 0, true, false},
      {"S,1,9600,N81,T=500", 1000, 500, 5, 0, false, false},
      {"S,1,9600,N81,T=25000", 2500, 500, 5, 0, false, false},
      {"S,1,9600,N81,!p8,TD=0,HB=-20", 1000, 500, 0, 0, true, false},
      {"S,1,9600,N81,!485,HB=1000,3", 1000, 1000, 5, 3, false, true},
      {"E,10.1.1.5:2000,!485", 1000, 500, 5, 0, false, false},
      {"S,1,9600,N81,-4", 1000, 500, 5, 0, false, false},
  };
  for (const Case& c : cases) {
    const auto options = lx::probel::ParseProBelOptions(c.init);
    // The init string is added to each check so that a failure names its row.
    EXPECT_EQ(options.responseTimeoutMs, c.timeout) << c.init;
    EXPECT_EQ(options.heartbeatMs, c.heartbeat) << c.init;
    EXPECT_EQ(options.tallyDumpMinutes, c.dumps) << c.init;
    EXPECT_EQ(options.timeoutFactor, c.factor) << c.init;
    EXPECT_EQ(options.swp08, c.swp08) << c.init;
    EXPECT_EQ(options.rs485, c.rs485) << c.init;
  }
  const auto address = lx::probel::ParseEthernetInitString("E,10.1.1.5:2000,!P8");
  ASSERT_TRUE(address);
  // The address is kept in network byte order, as inet_addr returns it, while the port is a plain
  // number.
  EXPECT_EQ(address->address, ::inet_addr("10.1.1.5"));
  EXPECT_EQ(address->port, 2000);
  // This string has 11 characters, one too few, although it has both an address and a port.
  EXPECT_FALSE(lx::probel::ParseEthernetInitString("E,1.2.3.4:5")) << "shorter than 12 characters";
  EXPECT_FALSE(lx::probel::ParseEthernetInitString("E,10.1.1.5,2000")) << "no port";
  // 99999 is beyond 65535, the largest port.
  EXPECT_FALSE(lx::probel::ParseEthernetInitString("E,10.1.1.5:99999"));

  // "S," and "E," together select neither parser, so Initialize succeeds but leaves no line open.
  RtrProtocolProBel both;
  EXPECT_EQ(both.Initialize(1, "S,E,x"), sLxSuccess) << "both forms: no line settings read, not refused";
  EXPECT_FALSE(both.IsCommChannelAvailable());
  RtrProtocolProBel bad;
  // A host name is not resolved: the address must be given in numbers, and Initialize stops there.
  EXPECT_EQ(bad.Initialize(1, "E,router-a:2000"), sLxInvalidArgument);
}

// The rows sit on both sides of each limit. Destination 1024 travels as 1023, the largest ten-bit
// number, so 1025 needs the extended form, and so does source 1025. With levels only, level 15
// travels as 14 and level 16 goes extended. With matrix and level combined the level is not
// shifted: 271 is 1 × 256 + 15 and still general, 272 is 1 × 256 + 16 and extended.
TEST(ProBelAddressing, ExtendedFormsWhereTheGeneralOnesDoNotReach) {
  struct Case {
    AddressingMode mode;
    std::int32_t level, source, destination;
    bool extended;
    std::uint8_t matrix, probelLevel;
  } cases[] = {
      {AddressingMode::LevelOnly, 15, 1, 1, false, 0, 14},
      {AddressingMode::LevelOnly, 16, 1, 1, true, 0, 15},
      {AddressingMode::LevelOnly, 1, 1, 1024, false, 0, 0},
      {AddressingMode::LevelOnly, 1, 1, 1025, true, 0, 0},
      {AddressingMode::LevelOnly, 1, 1025, 1, true, 0, 0},
      {AddressingMode::MatrixOnly, 3, 1, 1, false, 2, 0},
      {AddressingMode::MatrixEqualsLevel, 4, 1, 1, false, 3, 3},
      {AddressingMode::MatrixAndLevel, 272, 1, 1, true, 1, 16},
      {AddressingMode::MatrixAndLevel, 271, 1, 1, false, 1, 15},
  };
  for (const Case& c : cases) {
    const Addressing addressing(true, c.mode);
    const auto where = addressing.Where(c.level, c.source, c.destination);
    EXPECT_EQ(where.extended, c.extended) << c.level << " " << c.destination;
    EXPECT_EQ(where.matrix, c.matrix) << c.level;
    EXPECT_EQ(where.level, c.probelLevel) << c.level;
    // If this round trip broke, replies would be stored under another level than the one asked
    // for, and the poll would wait for them in vain.
    EXPECT_EQ(addressing.LevelKey(where.matrix, where.level), c.level) << "a report comes back under the level polled";
  }
  // SW-P-02 has no extended form to switch to, and all its reports belong to level 1, whatever
  // matrix and level are passed in.
  EXPECT_FALSE(Addressing(false, AddressingMode::LevelOnly).NeedsExtended(16, 2000, 2000)) << "SW-P-02";
  EXPECT_EQ(Addressing(false, AddressingMode::LevelOnly).LevelKey(3, 5), 1);
}

// The table is not told how many outputs a level has. It learns the range from the polls: outputs
// 1, 2 and then 1 again show that 2 was the last. `complete` speaks of the destinations polled so
// far, `rangeSeen` of the range having started over.
TEST(ProBelStatusTable, ALevelIsKnownOnceEveryDestinationReportedAndTheRangeGoneRoundAgain) {
  lx::probel::ProBelStatusTable table;
  // Polls one output at a time, as the background poll does while the table is still being filled.
  const auto poll = [&](std::int32_t output) { return table.PrepareLevel(1, output, output, false); };
  table.RecordCrosspoint(1, 1, 4);
  table.RecordCrosspoint(1, 2, 5);
  EXPECT_FALSE(poll(1).rangeSeen);
  auto scan = poll(2);
  EXPECT_TRUE(scan.complete);
  EXPECT_FALSE(scan.rangeSeen) << "the range has not been gone round yet";
  // Going back to output 1 is what marks the range as gone round; without this call the next check
  // would fail.
  poll(1);
  scan = poll(2);
  EXPECT_TRUE(scan.complete && scan.rangeSeen);
  // Output 3 enlarges the range with an entry that has a protect but no source, so the level
  // counts as incomplete again until the crosspoint below arrives.
  table.RecordProtect(1, 3, 7, 1);
  EXPECT_FALSE(poll(3).complete) << "a destination known by its protect only has no source";
  table.RecordProtect(2, 1, 7, 1);  // a level never polled
  table.RecordCrosspoint(1, 3, 1);
  EXPECT_TRUE(poll(3).complete);
  // A reset drops the stored entries as well as the scan state, so the level has to be filled
  // anew.
  table.Reset(false);
  EXPECT_FALSE(table.Find(1, 1));
  EXPECT_FALSE(poll(1).complete);
}

// Reports as a receiver hands them on, and the acknowledgements it sends.
class RecordingSink : public lx::probel::ProBelReportSink {
 public:
  // Numbers are kept as the receiver passes them, so the tests see its conversion from wire
  // numbers to numbers counted from 1.
  void OnCrosspoint(std::uint32_t matrix, std::uint32_t level, std::int32_t destination, std::int32_t source) override {
    crosspoints.push_back({matrix, level, destination, source});
  }
  void OnProtect(std::uint32_t, std::uint32_t, std::int32_t destination, std::int32_t device,
                 std::uint32_t state) override {
    // Matrix and level are left out, and the state is made signed so that the three values fit one
    // array type.
    protects.push_back({destination, device, static_cast<std::int32_t>(state)});
  }
  void OnTallyDump(std::uint32_t, std::uint32_t, DumpKind kind) override { dumps.push_back(kind); }

  struct Crosspoint {
    std::uint32_t matrix, level;
    std::int32_t destination, source;
    // Lets EXPECT_EQ compare a whole report at once.
    friend bool operator==(const Crosspoint&, const Crosspoint&) = default;
  };
  std::vector<Crosspoint> crosspoints;
  std::vector<std::array<std::int32_t, 3>> protects;
  std::vector<DumpKind> dumps;
};

// One receiver is fed throughout, so the counts add up from step to step, and each step also shows
// that the one before left the receiver able to read the next frame.
TEST(ProBelReceiver, ReportsArriveWholeAndOnceWhereverTheStreamIsCut) {
  RecordingSink sink;
  std::vector<bool> acknowledgements;
  lx::probel::ProBelReceiver receiver(true, sink, [&](bool ack) { acknowledgements.push_back(ack); }, nullptr);
  // Destination 16 and source 299 are wire numbers and are reported as 17 and 300. Sixteen is
  // chosen because it equals the DLE byte, which has to be doubled inside a frame.
  const auto connected = lx::swp::BuildP8CrosspointMessage(lx::swp::kP8Connected, 0, 2, 16, 299, false);
  const std::size_t cut = 5;  // between the data bytes
  receiver.Feed(std::span(connected).first(cut));
  EXPECT_TRUE(sink.crosspoints.empty());
  receiver.Feed(std::span(connected).subspan(cut));
  ASSERT_EQ(sink.crosspoints.size(), 1u);
  EXPECT_EQ(sink.crosspoints[0], (RecordingSink::Crosspoint{0, 2, 17, 300})) << "destination 16 travels as DLE DLE";
  EXPECT_EQ(acknowledgements, std::vector<bool>{true});

  auto broken = connected;
  // A frame ends with checksum, DLE and ETX, so the checksum is the third byte from the end. One
  // flipped bit is enough to have the frame refused with a negative acknowledgement.
  broken[broken.size() - 3] ^= 0x01;  // the checksum
  receiver.Feed(broken);
  EXPECT_EQ(sink.crosspoints.size(), 1u) << "a bad checksum reaches nobody";
  EXPECT_EQ(acknowledgements, (std::vector<bool>{true, false}));

  // The dump starts at wire destination 40 and states five entries but holds two sources, 4 and
  // 1200. They become destination 41 with source 5 and destination 42 with source 1201; nothing is
  // made up for the other three. With the first report that makes three crosspoints.
  const std::uint16_t sources[] = {4, 1200};
  receiver.Feed(lx::swp::BuildP8TallyDump(0x01, 40, 5, sources, false));
  ASSERT_EQ(sink.crosspoints.size(), 3u) << "a dump stating five entries carries two";
  EXPECT_EQ(sink.crosspoints[2], (RecordingSink::Crosspoint{0, 1, 42, 1201}));
  EXPECT_EQ(sink.dumps, std::vector<DumpKind>{DumpKind::Crosspoints});

  // The destination is moved from 9 to 10, but the device number 300 is passed on as it stands.
  receiver.Feed(lx::swp::BuildP8ProtectResponse(lx::swp::kP8ProtectTally, 0x01, 9, 300, 0x21));
  ASSERT_EQ(sink.protects.size(), 1u);
  EXPECT_EQ(sink.protects[0], (std::array<std::int32_t, 3>{10, 300, 1})) << "protect state 0x21 is state 1";

  // The frame starts properly but has no end. Only LineQuiet tells the receiver that no more is
  // coming, and that is when it refuses the frame.
  receiver.Feed(std::vector<std::uint8_t>{0x10, 0x02, 0x04, 0x00});
  receiver.LineQuiet();
  EXPECT_EQ(acknowledgements.back(), false) << "a frame the line left unfinished is refused";

  RecordingSink p2Sink;
  // The callback fails the test if it is called at all, which checks that this dialect sends no
  // acknowledgements.
  lx::probel::ProBelReceiver p2(false, p2Sink, [](bool) { ADD_FAILURE() << "SW-P-02 is not acknowledged"; }, nullptr);
  // Wire numbers 199 and 299 are reported as 200 and 300. Matrix and level are 0, since the
  // message holds neither.
  const auto tally = lx::swp::BuildP2CrosspointMessage(lx::swp::kP2Tally, 199, 299);
  p2.Feed(std::span(tally).first(2));
  p2.Feed(std::span(tally).subspan(2));
  ASSERT_EQ(p2Sink.crosspoints.size(), 1u);
  EXPECT_EQ(p2Sink.crosspoints[0], (RecordingSink::Crosspoint{0, 0, 200, 300}));
}

class ProBelRouter : public ::testing::Test {
 protected:
  // Runs before the first fixture object is built, so the temporary roots are in place when m_sim
  // starts.
  static void SetUpTestSuite() { lx::testing::UseTempInstallRoots(); }
  std::string InitString(const std::string& options = ",!P8") const { return "E," + m_sim.TcpAddress() + ":2000" + options; }
  // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with a
  // device that may not be open.
  void Open(RtrProtocolProBel& device, const std::string& options = ",!P8") {
    ASSERT_EQ(device.Initialize(1, InitString(options)), sLxSuccess);
    ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
    ASSERT_EQ(device.PerformDetectRouter(), sLxSuccess);
  }
  std::vector<LxOutputXPT> Read(RtrProtocolProBel& device, std::int32_t level, std::int32_t first, std::int32_t count,
                                LxStatus expected = sLxSuccess) {
    // The entries start with -7 and sLxFailed, values no good read returns, so an entry the device
    // left untouched shows up in the comparison.
    std::vector<LxOutputXPT> xpts(static_cast<std::size_t>(count), LxOutputXPT{-7, sLxFailed});
    EXPECT_EQ(device.GetOutputXPTs(level, first, xpts), expected);
    return xpts;
  }
  // Sixteen levels, because level 16 is the first that needs the extended form, with eight ports
  // on each.
  RouterSim m_sim{"swp08", 16, 8};
};

// SetOutputXPT takes the input before the output, while the simulator's line gives level, output,
// input: input 5 to output 2 is logged as "take 1 2 5".
TEST_F(ProBelRouter, TakesAndReadsBackInTheGeneralAndTheExtendedForm) {
  RtrProtocolProBel device;
  Open(device);
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 5, 2), sLxSuccess);
  EXPECT_TRUE(m_sim.WaitForLine("take 1 2 5"));
  EXPECT_EQ(Read(device, 1, 1, 3), (std::vector<LxOutputXPT>{{1, sLxSuccess}, {5, sLxSuccess}, {1, sLxSuccess}}));
  // This has to come before the take on level 16, which puts an "extended" line in the log.
  EXPECT_FALSE(m_sim.HasLine("extended"));
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 16, 7, 3), sLxSuccess);
  EXPECT_TRUE(m_sim.WaitForLine("extended 82")) << "level 16 takes the extended connect";
  EXPECT_TRUE(m_sim.WaitForLine("take 16 3 7"));
  // Nobody asks for output 4, so its source can only reach the table as a report the router sends
  // by itself.
  m_sim.Command("set 1 4 6");
  EXPECT_TRUE(WaitUntil([&] { const auto d = device.Table().Find(1, 4); return d && d->source == 6; }, std::chrono::seconds(5)))
      << "a change at the router is stored as it is reported";
  EXPECT_EQ(device.FailureCount(), 0);
}

// A take the router does not confirm fails (it used to answer success until the router was
// taken for offline).
TEST_F(ProBelRouter, AnUnconfirmedTakeFailsAndManyTakeTheRouterOffline) {
  // One take makes three attempts, and each unconfirmed one counts as a failure, hence 3. The four
  // takes that follow raise the count to 6, 9, 12 and 15, and 15 is kOfflineThreshold, so the last
  // of them is the first to answer offline.
  RtrProtocolProBel device;
  Open(device, ",!P8,T=1000");
  m_sim.Command("mode silent");
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 5, 2), sLxFailedRouterDll);
  EXPECT_EQ(device.FailureCount(), 3);
  LxShareRtrXPT takes[4] = {{1, 0, 5, 2}, {1, 0, 5, 3}, {1, 0, 5, 4}, {1, 0, 5, 5}};
  LxStatus statuses[4] = {};
  EXPECT_EQ(device.SetOutputXPTs(takes, statuses), sLxFailedRouterDll) << "the first take's status";
  EXPECT_EQ(statuses[3], sLxRouterOffline) << "15 failures: offline";
}

// The router closes the connection: the next send connects again, and the new connection is
// read (it used to be read by nobody, so every take after it failed).
TEST_F(ProBelRouter, AConnectionTheRouterClosedIsConnectedAgainAndRead) {
  RtrProtocolProBel device;
  Open(device);
  m_sim.Command("mode down");
  // The test waits until the device has noticed the closed connection, so that the take below
  // starts on a closed line and has to connect by itself.
  ASSERT_TRUE(WaitUntil([&] { return !device.IsCommChannelAvailable(); }, std::chrono::seconds(5)));
  m_sim.Command("mode normal");
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 8, 6), sLxSuccess);
  EXPECT_TRUE(device.IsCommChannelAvailable());
  EXPECT_EQ(Read(device, 1, 6, 1), (std::vector<LxOutputXPT>{{8, sLxSuccess}}));
}

// A destination known by a protect report only has no source to show (it used to show source 0
// as a good crosspoint).
TEST_F(ProBelRouter, ADestinationKnownByItsProtectOnlyHasNoKnownSource) {
  RtrProtocolProBel device;
  Open(device);
  m_sim.Command("option protects-only");
  // The read as a whole succeeds, because the router did report on the output; only the entry's
  // own status says that the source is unknown.
  const auto xpts = Read(device, 1, 2, 1);
  ASSERT_TRUE(device.Table().Find(1, 2)) << "the protect report was stored";
  EXPECT_EQ(xpts[0].eOutputStatus, sLxUnknownPortStatus);
}

TEST_F(ProBelRouter, ATallyDumpFillsTheLevelAndWidensThePoll) {
  RtrProtocolProBel device;
  Open(device);
  m_sim.Command("set 1 7 3");
  m_sim.Command("option dumps");
  // The block size is 1 while outputs are interrogated one by one. The read below asks for output
  // 1 only, yet afterwards the whole level is known and the size goes to 32.
  EXPECT_EQ(device.GetBackgroundStatusBlockSize(), 1);
  Read(device, 1, 1, 1);
  EXPECT_EQ(device.GetBackgroundStatusBlockSize(), RtrProtocolProBel::kFullBlock);
  const auto known = device.Table().Find(1, 7);
  ASSERT_TRUE(known) << "output 7 came with the dump, not by interrogation";
  EXPECT_EQ(known->source, 3);
}

TEST_F(ProBelRouter, LocksAreTheRoutersProtects) {
  RtrProtocolProBel device;
  Open(device);
  Read(device, 1, 2, 1);  // the output must be known before it can be locked
  // Each record holds level, output, and then kind and owner: 1 locks, 2 protects and 0 releases.
  // Owners must fit in ten bits, so 1023 is the highest and 1024 is refused.
  const LxShareRtrSetLPR records[] = {{1, 2, {1, 7}}, {1, 2, {2, 7}}, {1, 2, {1, 1024}}, {1, 2, {0, 7}}};
  LxStatus statuses[4] = {sLxFailed, sLxFailed, sLxFailed, sLxFailed};
  // The call answers success although the second and third records fail, so a caller has to look
  // at the status of each record.
  EXPECT_EQ(device.SetOutputLPRs(records, statuses), sLxSuccess);
  EXPECT_TRUE(m_sim.WaitForLine("protect 1 2 7"));
  EXPECT_EQ(statuses[1], sLxFeatureNotSupported) << "protect (2) is not offered";
  EXPECT_EQ(statuses[2], sLxFailedRouterDll) << "owner 1024 does not fit the message";
  EXPECT_EQ(statuses[3], sLxSuccess) << "released";
  // The first record locked output 2 and the last released it, so state 0 shows that the records
  // are carried out in order.
  EXPECT_EQ(device.Table().Find(1, 2)->protectState, 0u);

  const LxShareRtrSetLPR lock[] = {{1, 3, {1, 9}}};
  Read(device, 1, 3, 1);
  EXPECT_EQ(device.SetOutputLPRs(lock, std::span(statuses, 1)), sLxSuccess);
  // The two entries are outputs 2 and 3: the first released above, the second still locked by
  // owner 9. Both show source 1, which the simulator's outputs have until a take changes them.
  std::vector<LxOutputXPTAndLPR> entries(2);
  EXPECT_EQ(device.GetOutputXPTsAndLPRs(1, 2, entries), sLxSuccess);
  EXPECT_EQ(entries[0], (LxOutputXPTAndLPR{1, {lprLxRelease, 0}, sLxSuccess}));
  EXPECT_EQ(entries[1], (LxOutputXPTAndLPR{1, {lprLxLock, 9}, sLxSuccess})) << "the lock's owner is the protect's device";
  // An empty request is refused as an invalid argument and does not pass as a read of nothing.
  std::vector<LxOutputXPTAndLPR> none;
  EXPECT_EQ(device.GetOutputXPTsAndLPRs(1, 2, none), sLxInvalidArgument);
}

// Through the router server: takes, changes at the router followed, a router that stops
// answering goes offline and comes back. The router falls silent once every output has been
// interrogated, in the heartbeat phase (silent while the table is still filled, it would take 15
// unanswered interrogations of two seconds each). Tally dumps off: this router has none, and
// finding that out costs the first polls a reply wait each.
TEST_F(ProBelRouter, TheRouterServerTakesFollowsAndSeesTheRouterGoAndComeBack) {
  lx::testing::RouterServerRig rig(LX_PROBEL_PLUGIN, lxrpProbelSerial, InitString(",!P8,TD=0"), 1, 8);
  lx::testing::ExpectTheRouterServerTakesAndFollows(rig, m_sim, 1);
  // Output 8 is the last one, so its interrogation shows that the first pass over the level has
  // reached its end.
  ASSERT_TRUE(m_sim.WaitForLine("interrogate 1 8", std::chrono::seconds(20)));
  lx::testing::ExpectTheRouterServerSeesTheRouterGoAndComeBack(rig, m_sim);
}

// A port on which nothing listens: a free one, its socket closed again.
std::uint16_t UnusedPort() {
  // The port field is left at zero, which makes bind choose a free port; getsockname then tells
  // which one it was.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// Each call shows the closed line in its own way: opening fails, detection and the read answer
// offline, and the take answers sLxRouterControl, which sets a request that never left apart from
// one the router did not confirm.
TEST(ProBelTcp, ARouterThatRefusesTheConnectionIsNotWaitedFor) {
  RtrProtocolProBel device;
  ASSERT_EQ(device.Initialize(1, "E,127.0.0.1:" + std::to_string(UnusedPort()) + ",!P8"), sLxSuccess);
  EXPECT_EQ(device.OpenCommChannel(true), sLxFailed);
  EXPECT_EQ(device.PerformDetectRouter(), sLxRouterOffline);
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 2, 3), sLxRouterControl) << "the take could not be sent";
  std::vector<LxOutputXPT> xpts(1);
  EXPECT_EQ(device.GetOutputXPTs(1, 1, xpts), sLxRouterOffline);
}

TEST(ProBelSwp02, TakesAndReadsBackThroughTheComObject) {
  lx::testing::UseTempInstallRoots();
  RouterSim sim("swp02", 1, 8);
  // Without "!P8" the plug-in speaks SW-P-02, so the simulator has to be started in that dialect.
  // The calls go through the COM object here and not to the class directly.
  lx::testing::PluginClient plugin(LX_PROBEL_PLUGIN, CLSID_LxRtrProtocolProBelImpl, "E," + sim.TcpAddress() + ":2000");
  EXPECT_EQ(plugin.Detect(), sLxSuccess);
  EXPECT_EQ(plugin.Take(1, 4, 3), sLxSuccess);
  EXPECT_TRUE(sim.WaitForLine("take 1 3 4"));
  std::vector<LxOutputXPT> xpts;
  EXPECT_EQ(plugin.Read(1, 3, 1, xpts), sLxSuccess);
  EXPECT_EQ(xpts[0], (LxOutputXPT{4, sLxSuccess}));
}

TEST(ProBelSerial, TakesAndReadsBackOnASerialLine) {
  lx::testing::UseTempInstallRoots();
  // The last argument is the port number and has to agree with the 7 in the init string below.
  RouterSim sim("swp08-serial", 1, 8, 7);
  RtrProtocolProBel device;
  ASSERT_EQ(device.Initialize(1, "S,7,38400,N81,!P8"), sLxSuccess);
  ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 6, 5), sLxSuccess);
  EXPECT_TRUE(sim.WaitForLine("take 1 5 6"));
  // Closing has to end the receive thread. The limit of 500 ms is half the default reply timeout,
  // so a close that sat out such a timeout would fail here.
  const auto closing = std::chrono::steady_clock::now();
  EXPECT_EQ(device.CloseCommChannel(), sLxSuccess);
  EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::milliseconds(500)) << "the reader stops at once";
}

// Under "!485" the standby controller (this one: no controller-state service answers it) keeps
// off the shared line: its polls send nothing and say so (its receive thread still reads).
TEST(ProBelSerial, TheStandbyControllerKeepsOffAnRs485Line) {
  lx::testing::UseTempInstallRoots();
  RouterSim sim("swp08-serial", 1, 8, 8);
  RtrProtocolProBel device;
  ASSERT_EQ(device.Initialize(1, "S,8,38400,N81,!P8,!485"), sLxSuccess);
  ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
  // Detection answers success although nothing was sent, so that standing by is not taken for a
  // lost router.
  EXPECT_EQ(device.PerformDetectRouter(), sLxSuccess);
  // The 77 is a marker: it must still be there after the read, which shows that a standby poll
  // leaves the caller's entries alone.
  std::vector<LxOutputXPT> xpts(2, LxOutputXPT{77, sLxFailed});
  EXPECT_EQ(device.GetOutputXPTs(1, 1, xpts), sLxNotActive);
  EXPECT_EQ(xpts[0].lInput, 77) << "nothing reported";
  // The report also proves that the line works, so the missing "interrogate" below means that
  // nothing was asked, not that nothing could get through.
  sim.Command("set 1 4 6");  // a report of the router is still read and stored
  EXPECT_TRUE(lx::testing::WaitUntil([&] { return device.Table().Find(1, 4).has_value(); }, std::chrono::seconds(5)));
  // Checked last, so that it covers the detection and the read as well as the wait.
  EXPECT_FALSE(sim.HasLine("interrogate"));
}

// The direct mode sends the system's numbers as they stand; an output above 255 keeps its high
// bits (output 300 used to go out as output 44).
TEST(ProBelZmx2400, TakesAndReadsOutputsAbove255) {
  lx::testing::UseTempInstallRoots();
  // 400 outputs, so that output 300 exists and a take on it can be confirmed.
  RouterSim sim("swp02", 1, 400);
  sim.Command("option zmx");
  RtrProtocolProBel device;
  ASSERT_EQ(device.Initialize(1, "E," + sim.TcpAddress() + ":2000,!ZMX"), sLxSuccess);
  ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
  // The direct mode polls every 2000 ms and not every 100 ms.
  EXPECT_EQ(device.GetMinTimeBetweenBackgroundPolls(), RtrProtocolProBel::kZmxPolls);
  EXPECT_EQ(device.SetOutputXPT(tmLxManual, 1, 1, 5, 300), sLxSuccess);
  EXPECT_TRUE(sim.WaitForLine("take 1 300 5"));
  // 300 is 2 × 128 + 44, so losing the multiplier's share would make the router switch output 44.
  EXPECT_FALSE(sim.HasLine("take 1 44 5"));
  std::vector<LxOutputXPT> xpts(1);
  // The read has to find output 300 by the same multiplier and output bytes as the take, so it
  // fails if only one of the two requests keeps the high bits.
  EXPECT_EQ(device.GetOutputXPTs(1, 300, xpts), sLxSuccess);
  EXPECT_EQ(xpts[0], (LxOutputXPT{5, sLxSuccess}));
}

}  // namespace
