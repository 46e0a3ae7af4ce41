// The master-control plug-in against the fake processor on loopback: the device class on the
// fake's port, and the module loaded by CLSID.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FakeMxpu.h"
#include "LxRtrProtocolLxMXPUCO/RtrProtocolLxepMrCtl.h"
#include "Platform/Com/Activation.h"
#include "RtrProtocolFramework/RtrProtocolComSupport.h"
#include "Utilities/Comm/testutils/QueryBeside.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using mxpu_test::FakeMxpu;
using mxpu_test::Items;

lx::testing::TempInstallRoots& Roots() {
  // One set of roots serves the whole run: it is made on the first call, which SetUp makes before
  // any log is opened.
  static lx::testing::TempInstallRoots roots;
  return roots;
}

class MXPUPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The final 0 keeps a value that the environment already has.
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    Roots();
    ASSERT_EQ(lx::rtrprotocol::OpenPluginLog(m_device.Log(), "LxRtrProtocolLxMXPUCO", m_logName, llmLxVerboseDebug),
              sLxSuccess);
  }

  void Connect(const std::string& initString = "E,127.0.0.1,T1000") {
    ASSERT_EQ(m_device.Initialize(7, initString), sLxSuccess);
    ASSERT_EQ(m_device.OpenCommChannel(true), sLxSuccess);
  }

  // A poll of `count` outputs from entries preset to (-1, 14), so that untouched ones show.
  std::pair<LxStatus, std::vector<LxOutputXPT>> Poll(std::int32_t count, std::int32_t level = 1,
                                                     std::int32_t start = 1) {
    // The preset matters because GetOutputXPTs fills the caller's entries in place: an input still
    // at -1 after a poll proves that the entry was not written.
    std::vector<LxOutputXPT> xpts(static_cast<std::size_t>(count), LxOutputXPT{-1, sLxUnknownSWError});
    const LxStatus status = m_device.GetOutputXPTs(level, start, xpts);
    return {status, xpts};
  }

  std::string LogText() {
    // The device is shut down before its log is read, so a test calls this after its last use of
    // m_device.
    m_device.Shutdown();
    return lx::testing::TempInstallRoots::ReadFile(Roots().UserLocalRoot() / "logs" / "Routers" /
                                                   (m_logName + ".log"));
  }

  // The log is named after the running test, so the text one test searches holds no lines of
  // another.
  std::string m_logName = std::string("CPt_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Declared before m_device, whose initializer needs the port; destruction runs the other way, so
  // the device goes while the processor still answers.
  FakeMxpu m_fake;
  RtrProtocolLxepMrCtl m_device{m_fake.Port()};
};

TEST_F(MXPUPlugin, InitStringGivesAddressAndTimeOut) {
  struct Case {
    const char* init;
    LxStatus status;
    std::uint32_t timeoutMs;
  };
  // A time-out below 500 is raised to 500, so T200 gives 500 while T2000 stays. The address is
  // also accepted without the "E," prefix, and a bad address leaves the time-out at its default.
  const Case cases[] = {
      {"E,127.0.0.1,T2000", sLxSuccess, 2000}, {"E,127.0.0.1,T200", sLxSuccess, 500},
      {"127.0.0.1", sLxSuccess, 500},          {"E,no address", sLxInvalidArgument, 500},
  };
  for (const Case& c : cases) {
    // A new device for each row keeps the 2000 of the first row from reaching the rows that expect
    // 500.
    RtrProtocolLxepMrCtl device;
    EXPECT_EQ(device.Initialize(1, c.init), c.status) << c.init;
    EXPECT_EQ(device.TimeoutMs(), c.timeoutMs) << c.init;
  }
  // The log line is checked on the fixture's device, since the devices of the loop have no log
  // opened.
  EXPECT_EQ(m_device.Initialize(1, "E,127.0.0.1,T200"), sLxSuccess);
  EXPECT_NE(LogText().find("Time out input error (RtrProtocolLxepMrCtlMrCtl::Initialize): Configured value = 200,  "
                           "resetting to default of 500 msec."),
            std::string::npos);
}

TEST_F(MXPUPlugin, WithoutAnAddressNothingOpensAndTheChannelIsNotAvailable) {
  EXPECT_EQ(m_device.Initialize(1, ""), sLxInvalidArgument);
  EXPECT_FALSE(m_device.IsCommChannelAvailable());
  EXPECT_EQ(m_device.OpenCommChannel(true), sLxRouterOffline);
  EXPECT_EQ(m_fake.Requests().size(), 0u);
  // Preset to the healthy value, so the check below passes only if the failed open is reflected in
  // the health.
  LxComponentHealthState health = chsLxOK;
  m_device.GetHealthState(health);
  EXPECT_NE(health, chsLxOK);
}

// Status queries run beside the background thread: a reconnect must never end with an open
// socket on a link that reads inactive, where every poll would fail and nothing would reopen it.
TEST_F(MXPUPlugin, StatusQueriesBesideReconnectsNeverLeaveTheLinkInactive) {
  Connect();
  const auto outcome = lx::testing::ReconnectBesideStatusQueries(m_device, [&] { return Poll(4).first == sLxSuccess; });
  // Without this check a run in which no query got through to be counted would pass with zero
  // failures.
  EXPECT_GT(outcome.queries, 0);
  EXPECT_EQ(outcome.failures, 0);
  EXPECT_TRUE(m_device.IsCommChannelAvailable());
}

TEST_F(MXPUPlugin, RequestsOutsideTheLevelAnswerInvalidArgumentPerEntry) {
  Connect();
  struct Case {
    std::int32_t level, start, count;
  };
  // Each case breaks one condition: 64 is neither 128 nor 4 outputs, level 2 is not kLevel, and a
  // poll must start at output 1. The call itself still succeeds; the refusal is in the entries,
  // where input 0 replaces the preset -1.
  for (const Case c : {Case{1, 1, 64}, Case{2, 1, 128}, Case{1, 2, 4}}) {
    const auto [status, xpts] = Poll(c.count, c.level, c.start);
    EXPECT_EQ(status, sLxSuccess);
    for (const auto& x : xpts) {
      EXPECT_EQ(x.lInput, 0);
      EXPECT_EQ(x.eOutputStatus, sLxInvalidArgument);
    }
  }
  EXPECT_TRUE(m_fake.Requests().empty());
  // The numbers in the message are the values a request should have, not those it had: no case
  // above asked for level 1, output 1 and 128 entries together.
  EXPECT_NE(LogText().find("Invalid request to RtrProtocolLxepMrCtl::GetOutputXPTs(), check level (1), starting "
                           "dest (1) or level size (128)."),
            std::string::npos);
}

TEST_F(MXPUPlugin, FullPollPlacesEachBlockValue) {
  // The tens of a value tell its block: thirties come from 0x1000, forties from 0x1001, fifties
  // from 0x1007, sixties from 0x1009, seventies from 0x100A and eighties from 0x1005. A value
  // taken from the wrong block therefore shows at once.
  m_fake.Set(0x1010, Items({{0x9100, {2, 11}}, {0x9101, {1, 1, 7}}, {0x9101, {2, 0, 9}}, {0x9100, {99, 5}}}));
  m_fake.Set(0x1000, Items({{0, {30}}, {1, {31}}, {2, {32}}, {17, {33}}, {4, {10, 34}}, {16, {20, 35}}}));
  m_fake.Set(0x1001, Items({{0, {40}}, {4, {1, 41}}}));
  m_fake.Set(0x1007, Items({{2, {50}}, {16, {20, 51}}}));
  m_fake.Set(0x1009, Items({{0, {60}}, {0x9100, {61}}}));
  m_fake.Set(0x100A, Items({{0, {70}}}));
  m_fake.Set(0x1005, Items({{0x4000, {31, 80, 81}}, {0x4000, {40, 82, 83}}}));
  Connect();
  const auto [status, xpts] = Poll(128);
  ASSERT_EQ(status, sLxSuccess);
  // Entries count from 0, so entry 110 is output 111. Entries 100 to 102 depend on the lookup in
  // 0x1005: entry 111 holds 31, whose item gives 81 in entry 101, and entry 112 holds 40, whose
  // item gives 82 in entry 102. Entry 110 holds 30, for which no item came back, so entry 100 is
  // 0.
  const std::pair<int, int> expected[] = {
      {0, 11},  {1, 0},   {3, 4},   {8, 61},  {110, 30}, {111, 31}, {90, 32},  {50, 34}, {81, 35},
      {112, 40}, {30, 41}, {92, 50}, {85, 51}, {118, 60}, {120, 70}, {101, 81}, {102, 82}, {100, 0},
  };
  for (const auto& [entry, input] : expected) {
    EXPECT_EQ(xpts[entry].lInput, input) << "entry " << entry;
  }
  // Outputs that no block mentions must lose the preset error status as well.
  for (const auto& x : xpts) EXPECT_EQ(x.eOutputStatus, sLxSuccess);
  EXPECT_EQ(m_fake.BlocksAsked(), (std::vector<std::uint32_t>{0x1010, 0x1000, 0x1001, 0x1007, 0x1009, 0x100A,
                                                              0x1005}));
  // The item query carries the inputs of entries 110 to 121.
  const auto lookup = m_fake.Requests().back().body;
  // The body is the block, the number of pairs, then two words for each of the 12 pairs. The query
  // has to come last, because its inputs are results of the earlier blocks: the first pair asks
  // for 30, which 0x1000 gave for entry 110.
  ASSERT_EQ(lookup.size(), 2u + 2 * 12);
  EXPECT_EQ(lookup[1], 12u);
  EXPECT_EQ(lookup[2], 0x4000u);
  EXPECT_EQ(lookup[3], 30u);
}

TEST_F(MXPUPlugin, BasicPollReadsOnlyTheRoutingBlock) {
  // The item {1, 3} puts input 3 in entry 2, which is output 3.
  m_fake.Set(0x1010, Items({{0x9100, {1, 3}}, {0x9100, {17, 9}}}));
  Connect();
  const auto [status, xpts] = Poll(4);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(xpts[2].lInput, 3);
  EXPECT_EQ(m_fake.BlocksAsked(), (std::vector<std::uint32_t>{0x1010}));
}

TEST_F(MXPUPlugin, AProcessorWithoutTheExtendedBlockIsTheBasicModel) {
  // Code 10 on 0x1007 is read as a model without that block, not as a failure, so the first poll
  // still succeeds.
  m_fake.Set(0x1007, mxpu_test::Error(10));
  Connect();
  EXPECT_EQ(Poll(128).first, sLxSuccess);
  EXPECT_FALSE(m_device.IsExtendedModel());
  EXPECT_EQ(Poll(128).first, sLxSuccess);
  const std::vector<std::uint32_t> asked = m_fake.BlocksAsked();
  // The last four queries belong to the second poll, which no longer asks for 0x1007, 0x1009 and
  // 0x100A.
  const std::vector<std::uint32_t> secondPoll(asked.end() - 4, asked.end());
  EXPECT_EQ(secondPoll, (std::vector<std::uint32_t>{0x1010, 0x1000, 0x1001, 0x1005}));
  LxPhysLvlInfoFromRtr info;
  ASSERT_EQ(m_device.GetPhysLvlInfoFromRtr(1, info), sLxSuccess);
  EXPECT_EQ(info.lInputStart, 1);
  EXPECT_EQ(info.lOutputEnd, 4);
  EXPECT_EQ(m_device.GetPhysLvlInfoFromRtr(2, info), sLxFailed);
}

// A link that fails says nothing of the processor's model: the poll fails, the caller's entries
// stay as they were, and the level keeps its 128 outputs.
TEST_F(MXPUPlugin, TimeOutsAndCutOffRepliesFailWithoutChangingTheModel) {
  // The second round also shows that a link closed by a failure can be opened again, since Connect
  // runs on the same device.
  for (const auto& answer : {mxpu_test::Silent(), mxpu_test::CutOff()}) {
    m_fake.Set(0x1007, answer);
    Connect("E,127.0.0.1,T500");
    const auto [status, xpts] = Poll(128);
    EXPECT_EQ(status, sLxRouterOffline);
    // Blocks 0x1010, 0x1000 and 0x1001 were answered before 0x1007 failed, yet nothing was
    // written: the entries are filled only once the queries are through.
    EXPECT_EQ(xpts[0].lInput, -1);
    EXPECT_TRUE(m_device.IsExtendedModel());
    EXPECT_FALSE(m_device.IsCommChannelAvailable());
    EXPECT_EQ(Poll(128).first, sLxRouterOffline);  // closed until reopened
  }
  LxPhysLvlInfoFromRtr info;
  ASSERT_EQ(m_device.GetPhysLvlInfoFromRtr(1, info), sLxSuccess);
  EXPECT_EQ(info.lOutputEnd, 128);
  EXPECT_NE(LogText().find("LXEP Error: Response timeout."), std::string::npos);
}

TEST_F(MXPUPlugin, RefusedRoutingBlockIsAFailureAndDetectMapsTheStatus) {
  // A poll starts with 0x1010 and the detect reads 0x1000, so the two codes reach separate calls.
  m_fake.Set(0x1010, mxpu_test::Error(10));
  m_fake.Set(0x1000, mxpu_test::Error(12));
  Connect();
  EXPECT_EQ(Poll(4).first, sLxRouterOffline);
  // Unlike a refused 0x1007, a refused 0x1010 says nothing about the model.
  EXPECT_TRUE(m_device.IsExtendedModel());
  EXPECT_EQ(m_device.PerformDetectRouter(), sLxDstLocked);
  std::int32_t errors = 0;
  LxComponentHealthState health;
  m_device.GetProtocolHealth(errors, health);
  EXPECT_EQ(errors, 1);  // "Unknown command." counts, "Destination locked." does not
  const std::string log = LogText();
  EXPECT_NE(log.find("LXEP Error: Unknown command."), std::string::npos);
  EXPECT_NE(log.find("LXEP Error: Destination locked."), std::string::npos);
}

// An error reply is a failure whatever code it carries: with code 0, or none at all, the poll
// must not place a table of zeros on the ports.
TEST_F(MXPUPlugin, AnErrorReplyWithCodeZeroOrNoCodeFailsThePoll) {
  for (const auto& answer : {mxpu_test::Error(0), mxpu_test::ShortError()}) {
    m_fake.Set(0x1010, answer);
    Connect();
    const auto [status, xpts] = Poll(128);
    EXPECT_NE(status, sLxSuccess);
    EXPECT_EQ(xpts[0].lInput, -1);
    // Changed only after the poll, so that the poll's failure comes from 0x1010 alone; the empty
    // list set below restores the start state for the next round.
    m_fake.Set(0x1000, answer);
    EXPECT_NE(m_device.PerformDetectRouter(), sLxSuccess) << "the detect reads the same way";
    m_fake.Set(0x1000, Items({}));
  }
}

TEST_F(MXPUPlugin, NoConnectionNoPoll) {
  // Initialize only stores the settings: the channel stays closed, and a poll does not open it by
  // itself.
  ASSERT_EQ(m_device.Initialize(7, "E,127.0.0.1,T1000"), sLxSuccess);
  EXPECT_FALSE(m_device.IsCommChannelAvailable());
  const auto [status, xpts] = Poll(128);
  EXPECT_EQ(status, sLxRouterOffline);
  EXPECT_EQ(xpts[5].lInput, -1);
  EXPECT_TRUE(m_fake.Requests().empty());
}

TEST(MXPUModule, LoadedByClassIdItIsAReadOnlyLevel) {
  Roots();
  // Registration has to come first, for CoCreateInstance finds the class by its CLSID alone.
  ASSERT_EQ(lx::RegisterPluginLibrary(LX_MXPU_PLUGIN), S_OK);
  ComPtr<ILxRtrProtocol4Itf> protocol;
  ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolLxMXPUImpl, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                             protocol.PutVoid()),
            S_OK);
  ComPtr<ILxRtrProtocolLxMXPUItf> marker;
  EXPECT_EQ(protocol.As(marker), S_OK);
  ComPtr<ILxRtrProtocolEx3Itf> ex;
  ASSERT_EQ(protocol.As(ex), S_OK);
  // Preset to an error, so a call that does not write its status shows.
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(protocol->Initialize("E,127.0.0.1", "CPt_13", llmLxErrors, 13, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  // The HRESULT tells only that the call was carried out; that the take is refused stands in the
  // status.
  EXPECT_EQ(protocol->SetOutputXPT(tmLxAutomatic, 1, 1, 2, 3, &status), S_OK);
  EXPECT_EQ(status, sLxFeatureNotSupported);
  std::vector<LxStatus> statuses;
  EXPECT_EQ(ex->SetOutputXPTs({{1, 1, 2, 3}, {1, 1, 4, 5}}, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxFeatureNotSupported);
  // The vector went in empty and must come back with one status for each take.
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxFeatureNotSupported, sLxFeatureNotSupported}));
  // Starts as true, so the expected false must have been written by the call.
  LxBoolean supported = lxbTrue;
  EXPECT_EQ(ex->SupportsSetOutputLock(&supported), S_OK);
  EXPECT_EQ(supported, lxbFalse);
  std::int32_t value = 0;
  EXPECT_EQ(protocol->GetBackgroundStatusBlockSize(&value, &status), S_OK);
  EXPECT_EQ(value, 128);
  protocol->Shutdown();
}

}  // namespace
