// The peer control-system plug-in against the fake client-protocol server on loopback; name
// mode reads its maps from the SQLite demo site with a few rows of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "Database/testutils/TestSite.h"
#include "LxRtrProtocolCtrlSysCO/RtrProtocolCtrlSys.h"
#include "Platform/Com/Activation.h"
#include "RtrProtocolFramework/RtrProtocolComSupport.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"

namespace {

namespace eecp = lx::eecp;
// The site's rows, the NAME option and the level words expected in requests all use this value, so
// they stay in step.
constexpr std::int32_t kNameLevel = 77;

// The site, with the name-mode rows: virtual level 77, sources 3 "SRC3", 4 "SRC4" and 5 "BAD,5"
// (a separator in its name), destinations 7 "DST7", 8 "DST8"; users 50 "EV;L" and 51 "OPER7".
const lx::demo::testing::TestSite& Site() {
  // The site is built at the first call and kept for the whole test program, so the rows are
  // inserted once. If the lambda throws, the static stays uninitialised and the next call tries
  // again.
  static const auto site = [] {
    std::string skip;
    auto built = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    auto owner = built->OpenOwner();
    std::string error;
    // In PhysConn the third value is the device, the fifth tells sources (1) from destinations
    // (2), and the last is the port: {9004, "", 904, 77, 2, 7} makes device 904, "DST7", output 7.
    const lx::demo::testing::TableRows rows = {
        {"Device", {{901, "SRC3", "", 9}, {902, "SRC4", "", 9}, {903, "BAD,5", "", 9}, {904, "DST7", "", 9},
                    {905, "DST8", "", 9}}},
        {"PhysConn", {{9001, "", 901, kNameLevel, 1, 3}, {9002, "", 902, kNameLevel, 1, 4},
                      {9003, "", 903, kNameLevel, 1, 5}, {9004, "", 904, kNameLevel, 2, 7},
                      {9005, "", 905, kNameLevel, 2, 8}}},
        {"LevelSetDetail", {{9, kNameLevel, 1, 1, 0}}},
        {"LxUser", {{50, "EV;L"}, {51, "OPER7"}}},
    };
    if (lx::demo::testing::TestSite::InsertRows(*owner, rows, &error) != S_OK) throw std::runtime_error(error);
    return built;
  }();
  site->Use();
  return *site;
}

// Starts after the four header words, so index 0 is the first body word. Bytes at the end that do
// not fill a word are left out, which is why text is compared with BodyText instead.
std::vector<std::uint32_t> BodyWords(const CEECPBuffer& frame) {
  std::vector<std::uint32_t> words;
  for (std::uint32_t i = 4; i < frame.Length() / 4; ++i) words.push_back(frame.Word(i));
  return words;
}

// The offset counts from the start of the frame, header included: 16 is the first body byte, and
// 24 is the text that follows two words.
std::string BodyText(const CEECPBuffer& frame, std::size_t from) {
  const auto* begin = frame.Data() + from;
  return {begin, frame.Data() + frame.Length()};
}

// A reply with raw fields after the answered sequence number.
void RawReply(FakeEECPServer& s, const CEECPBuffer& request, std::vector<std::uint8_t> fields) {
  CEECPBuffer out;
  out.StartReply(request, request.Code() | 0x80000000u, 1);
  out.Append(fields);
  s.Send(out);
}

// Gives the most significant byte first, as on the wire: 904 becomes 00 00 03 88. Returning bytes
// lets a test append text after the words.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                               static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
  }
  return bytes;
}

// Each test gets its own fake server and device, and a log named after the test, so a log search
// sees that test's lines. m_device is declared after m_fake and is therefore destroyed first,
// while the server still exists.
class PeerPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument 0 keeps a value that is already set in the environment.
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    Site();
    // The log is opened at the most detailed level used here, before Initialize, so that lines
    // written while the init string is parsed can be searched too.
    ASSERT_EQ(lx::rtrprotocol::OpenPluginLog(m_device.Log(), "LxRtrProtocolCtrlSysCO", m_logName, llmLxVerboseDebug),
              sLxSuccess);
  }

  // T1000 keeps the waits of the silent-peer test short, and the options follow the port directly.
  // A failed ASSERT leaves only this helper, not the test that called it.
  void Connect(const std::string& options = "") {
    ASSERT_EQ(m_device.Initialize(18, "E,127.0.0.1,T1000:" + std::to_string(m_fake.Port()) + options), sLxSuccess);
    ASSERT_EQ(m_device.OpenCommChannel(true), sLxSuccess);
  }

  std::vector<LxStatus> Takes(const std::vector<LxShareRtrXPT>& takes) {
    // The statuses start as an error that no test expects, so an entry the plug-in leaves
    // unwritten shows up. The call itself answers success, and the result of each take is in its
    // status.
    std::vector<LxStatus> statuses(takes.size(), sLxUnknownSWError);
    EXPECT_EQ(m_device.SetOutputXPTs(takes, statuses), sLxSuccess);
    return statuses;
  }

  std::string LogText() {
    // Shuts the device down before reading its log, so this belongs at the end of a test, after
    // the last exchange.
    m_device.Shutdown();
    return lx::testing::TempInstallRoots::ReadFile(std::filesystem::path(std::getenv("LX_USERLOCAL_ROOT")) / "logs" /
                                                   "Routers" / (m_logName + ".log"));
  }

  std::int32_t CommErrors() {
    std::int32_t errors = 0;
    LxComponentHealthState health;
    m_device.GetProtocolHealth(errors, health);
    return errors;
  }

  std::string m_logName = std::string("CPt_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  FakeEECPServer m_fake;
  RtrProtocolCtrlSys m_device;
};

TEST_F(PeerPlugin, InitStringGivesPortTimeOutAndNameMode) {
  struct Case {
    const char* init;
    LxStatus status;
    std::uint16_t port;
    std::uint32_t timeoutMs;
    bool nameMode;
  };
  // The second case has no port and a time-out below the minimum, so it gets 9193 and 500. Port 0
  // counts as none. The last case is refused at the address, so its other columns are not
  // compared.
  const Case cases[] = {
      {"E,10.1.1.20:9300", sLxSuccess, 9300, 5000, false},
      {"E,10.1.1.20,T100", sLxSuccess, 9193, 500, false},
      {"E,10.1.1.20,T2000:9193 NAME=77", sLxSuccess, 9193, 2000, true},
      {"E,10.1.1.20:0", sLxSuccess, 9193, 5000, false},
      {"E,nowhere:9300", sLxInvalidArgument, 9300, 5000, false},
  };
  for (const Case& c : cases) {
    RtrProtocolCtrlSys device;
    EXPECT_EQ(device.Initialize(1, c.init), c.status) << c.init;
    if (c.status != sLxSuccess) continue;
    EXPECT_EQ(device.Port(), c.port) << c.init;
    EXPECT_EQ(device.TimeoutMs(), c.timeoutMs) << c.init;
    EXPECT_EQ(device.IsNameMode(), c.nameMode) << c.init;
  }
  // The devices in the loop have no log opened for them, so the low time-out is given once more to
  // the fixture's device, whose log can be read.
  EXPECT_EQ(m_device.Initialize(1, "E,10.1.1.20,T100"), sLxSuccess);
  EXPECT_NE(LogText().find("Time out input error (RtrProtocolCtrlSys::Initialize): Configured value = 100,  "
                           "resetting to default of 500 msec."),
            std::string::npos);
}

// Each request carries one user: takes of several users go in several requests, and no
// request grows past 510 takes.
TEST_F(PeerPlugin, TakesSplitByUserAndBySize) {
  m_fake.SetHandler([](FakeEECPServer& s, const CEECPBuffer& r) {
    const auto request = eecp::Decode<eecp::RtrTakeRequest>(r);
    eecp::RtrTakeReply reply;
    // Status 12 for output 2 shows that a refusal reaches its own take and leaves the others in
    // the same request successful.
    for (const auto& item : request.items) reply.items.push_back(item.dstPort == 2 ? 12u : 0u);
    s.Reply(r, reply);
  });
  Connect();
  std::vector<LxShareRtrXPT> takes{{1, 5, 10, 1}, {1, 5, 11, 2}, {1, 9, 12, 3}};
  // User 9 has 1 + 600 = 601 takes, which split into 510 and 91; user 5 has 2. Of the 603 takes,
  // the one to output 2 is refused, leaving 602 successes.
  for (std::uint32_t i = 0; i < 600; ++i) takes.push_back({1, 9, i, 100 + i});
  const auto statuses = Takes(takes);
  EXPECT_EQ(statuses[0], sLxSuccess);
  EXPECT_EQ(statuses[1], sLxDstLocked);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), sLxSuccess), 602);
  const auto sent = m_fake.Received(eecp::kRtrTake);
  ASSERT_EQ(sent.size(), 3u);
  const struct {
    std::uint32_t user, count;
  } expected[] = {{5, 2}, {9, 510}, {9, 91}};
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].Word(4), expected[i].user);
    EXPECT_EQ(sent[i].Word(5), expected[i].count);
    // A full request is 24 + 16 * 510 = 8184 bytes; one more take would make 8200 and pass the
    // limit.
    EXPECT_LE(sent[i].Length(), 8192u);
  }
  // The body is user and count, then input, level, output and flags for each take, although the
  // record holds level, user, input and output in that order.
  EXPECT_EQ(BodyWords(sent[0]), (std::vector<std::uint32_t>{5, 2, 10, 1, 1, 0, 11, 1, 2, 0}));
}

// A machine-control take reaches the peer as one take by level: input, level, output, and the
// machine-control router flag in the flags, whichever way round the framework's record holds them.
TEST_F(PeerPlugin, MachineControlTakesGoOutAsTakesByLevel) {
  m_fake.SetHandler([](FakeEECPServer& s, const CEECPBuffer& r) {
    const auto request = eecp::Decode<eecp::RtrTakeRequest>(r);
    eecp::RtrTakeReply reply;
    for (std::size_t i = 0; i < request.items.size(); ++i) reply.items.push_back(0);
    s.Reply(r, reply);
  });
  Connect();
  const struct {
    std::int32_t flag;
    // The two nonzero flag values both go out as 0x200, and 0 stays 0.
    std::uint32_t flagsWord;
  } cases[] = {{0, 0}, {1, 0x200}, {2, 0x200}};
  for (const auto& c : cases) {
    // The list starts with an entry, so finding it empty afterwards proves that the call clears
    // it.
    std::vector<LxOutputXPT> changed{{1, sLxSuccess}};
    EXPECT_EQ(m_device.SetMCXPTAndReturnChanges(tmLxAutomatic, 7, 3, MakeMCTakeRecord(4, 9, c.flag), changed),
              sLxSuccess);
    EXPECT_TRUE(changed.empty());
  }
  const auto sent = m_fake.Received(eecp::kRtrTake);
  ASSERT_EQ(sent.size(), 3u);
  for (std::size_t i = 0; i < sent.size(); ++i)
    EXPECT_EQ(BodyWords(sent[i]), (std::vector<std::uint32_t>{7, 1, 4, 3, 9, cases[i].flagsWord})) << cases[i].flag;
}

// The peer's status for the take is its result: a refused machine-control take is not made.
TEST_F(PeerPlugin, AMachineControlTakeAnswersThePeersStatusForIt) {
  m_fake.SetHandler([](FakeEECPServer& s, const CEECPBuffer& r) {
    eecp::RtrTakeReply reply;
    reply.items.push_back(12);
    s.Reply(r, reply);
  });
  Connect();
  std::vector<LxOutputXPT> changed;
  // The peer's 12 for the single take comes back as the return value here, whereas SetOutputXPTs
  // puts it in the list of statuses.
  EXPECT_EQ(m_device.SetMCXPTAndReturnChanges(tmLxAutomatic, 7, 3, MakeMCTakeRecord(4, 9, 0), changed), sLxDstLocked);
}

// An error reply is a failure whatever it carries: code 0, or no code at all, is no success.
TEST_F(PeerPlugin, AnErrorReplyWithCodeZeroOrWithoutCodeFailsTheTake) {
  const std::function<void(FakeEECPServer&, const CEECPBuffer&)> answers[] = {
      [](FakeEECPServer& s, const CEECPBuffer& r) { s.ErrorReply(r, 0); },
      [](FakeEECPServer& s, const CEECPBuffer& r) {
        CEECPBuffer out;
        // This reply has no fields after the answered sequence number, so there is no error code
        // to read.
        out.StartReply(r, 0x80000000u, 1);
        s.Send(out);
      },
  };
  for (const auto& answer : answers) {
    m_fake.SetHandler(answer);
    Connect();
    EXPECT_NE(Takes({{1, 1, 2, 3}})[0], sLxSuccess);
    // The failed take closed the channel. Without a new open, the next call would fail for want of
    // a socket and would not test the error reply at all.
    ASSERT_EQ(m_device.OpenCommChannel(true), sLxSuccess);
    std::vector<LxOutputXPT> changed;
    EXPECT_NE(m_device.SetMCXPTAndReturnChanges(tmLxAutomatic, 7, 3, MakeMCTakeRecord(4, 9, 0), changed), sLxSuccess);
  }
}

// An error reply fails the exchange and closes the channel, so the next item finds no socket.
TEST_F(PeerPlugin, LockRequestsAndTheirStatuses) {
  // The output number picks the answer: 1 succeeds, 2 gets status 13, 3 an error reply, 5 a
  // dropped connection. Output 4 needs no case, because its request is not sent.
  m_fake.SetHandler([](FakeEECPServer& s, const CEECPBuffer& r) {
    const auto request = eecp::Decode<eecp::SetRtrLPRRequest>(r);
    const std::uint32_t port = request.items.at(0).sub;
    if (port == 1) s.Reply(r, eecp::SetRtrLPRReply{{}, {0}});
    if (port == 2) s.Reply(r, eecp::SetRtrLPRReply{{}, {13}});
    if (port == 3) s.ErrorReply(r, 12);
    if (port == 5) s.Disconnect();
  });
  Connect();
  // Each record is level, output, then state and user. The four go out one by one, so the order
  // matters: the error reply for output 3 closes the channel before output 4 is reached.
  const std::vector<LxShareRtrSetLPR> items{{1, 1, {16, 7}}, {1, 2, {1, 7}}, {1, 3, {0, 7}}, {1, 4, {2, 7}}};
  std::vector<LxStatus> statuses(items.size(), sLxUnknownSWError);
  EXPECT_EQ(m_device.SetOutputLPRs(items, statuses), sLxSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxDstProtected, sLxDstLocked, sLxRouterOffline}));
  const auto sent = m_fake.Received(eecp::kSetRtrLPR);
  ASSERT_EQ(sent.size(), 3u);
  // The state values are translated for the wire: 16 is sent as 6, and below 1 is sent as 0 and 0
  // as 4. The code follows the user and the count, then come level and output.
  EXPECT_EQ(BodyWords(sent[0]), (std::vector<std::uint32_t>{7, 1, 6, 1, 1}));
  EXPECT_EQ(sent[1].Word(6), 0u);
  EXPECT_EQ(sent[2].Word(6), 4u);
  EXPECT_EQ(CommErrors(), 1);  // "No Socket" counts, "Destination locked." does not

  // A peer that drops the connection in the middle of an exchange.
  ASSERT_EQ(m_device.OpenCommChannel(true), sLxSuccess);
  const LxShareRtrSetLPR dropped{1, 5, {1, 7}};
  LxStatus status = sLxUnknownSWError;
  // The call answers success even though its one item failed; the failure is found in that item's
  // status.
  EXPECT_EQ(m_device.SetOutputLPRs({&dropped, 1}, {&status, 1}), sLxSuccess);
  EXPECT_EQ(status, sLxRouterOffline);
  EXPECT_FALSE(m_device.IsCommChannelAvailable());
  const std::string log = LogText();
  EXPECT_NE(log.find("LXEP Error (127.0.0.1): Destination locked."), std::string::npos);
  EXPECT_NE(log.find("LXEP Error (127.0.0.1): No Socket"), std::string::npos);
}

TEST_F(PeerPlugin, StatusReadsByNumber) {
  m_fake.SetHandler([](FakeEECPServer& s, const CEECPBuffer& r) {
    if (r.Code() == eecp::kRtrXPTStatus) {
      const auto request = eecp::Decode<eecp::RtrXPTStatusRequest>(r);
      eecp::RtrXPTStatusReply reply;
      // Answers each output with an input 100 higher, so output 3 must read back as input 103 and
      // a mix-up between outputs would show.
      for (const auto& item : request.items) reply.items.push_back({item.id, item.sub, item.sub + 100, 0});
      s.Reply(r, reply);
    } else if (r.Code() == eecp::kRtrLPRStatus) {
      // Code 1 reads as a lock by user 42 and code 6 as a release; 0xFFFFFFFF stands for no state
      // at all.
      s.Reply(r, eecp::RtrLPRStatusReply{{}, {{1, 3, 1, 42}, {1, 4, 6, 0}, {1, 5, 0xFFFFFFFFu, 9}}});
    } else if (r.Code() == eecp::kGetPhysLevelDims) {
      // Level 2 comes first, so the expected 64 inputs and 32 outputs prove that the level is
      // found by its number and not by its place in the list.
      s.Reply(r, eecp::GetPhysLevelDimsReply{{}, {{2, 0, 1, 16, 1, 8}, {1, 1, 1, 64, 1, 32}}});
    }
  });
  Connect();
  std::vector<LxOutputXPTAndLPR> entries(3);
  // Set beforehand, so that a state left alone can be told from one overwritten with a default.
  entries[2].oLPR = {lprLxProtect, 5};
  ASSERT_EQ(m_device.GetOutputXPTsAndLPRs(1, 3, entries), sLxSuccess);
  EXPECT_EQ(entries[0].lInput, 103);
  EXPECT_EQ(entries[0].oLPR.eState, lprLxLock);
  EXPECT_EQ(entries[0].oLPR.lUserID, 42);
  EXPECT_EQ(entries[1].oLPR.eState, lprLxRelease);
  EXPECT_EQ(entries[2].oLPR.eState, lprLxProtect);  // a code that names no state leaves it
  // The body is the count 3, then level, output and a zero word for each of the outputs 3, 4 and
  // 5.
  EXPECT_EQ(BodyWords(m_fake.Received(eecp::kRtrLPRStatus).at(0)),
            (std::vector<std::uint32_t>{3, 1, 3, 0, 1, 4, 0, 1, 5, 0}));

  LxPhysLvlInfoFromRtr info{};
  ASSERT_EQ(m_device.GetPhysLvlInfoFromRtr(1, info), sLxSuccess);
  EXPECT_EQ(info.lRtrType, 90);
  EXPECT_EQ(info.lInputEnd, 64);
  EXPECT_EQ(info.lOutputEnd, 32);
}

// A read that fails never answers success: the lock read's failure is the call's failure.
TEST_F(PeerPlugin, FailedReadsAndAPeerThatNeverAnswers) {
  m_fake.SetHandler([](FakeEECPServer& s, const CEECPBuffer& r) {
    // The crosspoint read succeeds with input 4 and only the lock read fails, which is the case
    // where a half-finished result could pass for a good one.
    if (r.Code() == eecp::kRtrXPTStatus) s.Reply(r, eecp::RtrXPTStatusReply{{}, {{1, 1, 4, 0}}});
    if (r.Code() == eecp::kRtrLPRStatus) s.ErrorReply(r, 2);
  });
  Connect();
  std::vector<LxOutputXPTAndLPR> entries(1);
  EXPECT_EQ(m_device.GetOutputXPTsAndLPRs(1, 1, entries), sLxRouterOffline);
  // The input 4 that was already read is taken back, so a caller that looks at the entries alone
  // does not see a valid crosspoint.
  EXPECT_EQ(entries[0].lInput, 0);
  EXPECT_EQ(entries[0].eOutputStatus, sLxInvalidSrc);

  // The peer now receives requests and answers none. The channel has to be opened again because
  // the failed lock read closed it.
  m_fake.SetHandler([](FakeEECPServer&, const CEECPBuffer&) {});
  ASSERT_EQ(m_device.OpenCommChannel(true), sLxSuccess);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Takes({{1, 1, 2, 3}}), std::vector<LxStatus>{sLxRouterOffline});
  // Three full waits of 1000 ms would already reach 3 seconds, so this bound also limits how long
  // retries may hold up the caller.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  std::vector<LxOutputXPT> xpts(2, LxOutputXPT{9, sLxSuccess});
  // The channel is left closed on purpose of the check above: the time-out shut it, so this read
  // meets a missing connection. The entries start as successes, which shows that a failed read
  // overwrites them.
  EXPECT_EQ(m_device.GetOutputXPTs(1, 1, xpts), sLxRouterOffline);
  EXPECT_EQ(xpts[1].eOutputStatus, sLxInvalidSrc);

  // Half a reply, then the connection goes: the level is left as it was.
  m_fake.SetHandler([](FakeEECPServer& s, const CEECPBuffer& r) {
    CEECPBuffer out;
    out.StartReply(r, r.Code() | 0x80000000u, 1);
    // One level record: the count 1, then level 1 and its five values, 28 bytes in all.
    out.Append(Words({1, 1, 0, 1, 8, 1, 4}));
    out.SealLength();
    // The 28 bytes follow a header of 16, so a cut at 30 reaches the peer's client without the
    // complete record.
    s.SendRaw(out.Bytes().first(30));
    s.Disconnect();
  });
  ASSERT_EQ(m_device.OpenCommChannel(true), sLxSuccess);
  LxPhysLvlInfoFromRtr info{};
  // A value the reply does not contain, so that any write to the level info would show.
  info.lOutputEnd = 12;
  EXPECT_EQ(m_device.GetPhysLvlInfoFromRtr(1, info), sLxRouterOffline);
  EXPECT_EQ(info.lOutputEnd, 12);
  EXPECT_FALSE(m_device.IsCommChannelAvailable());
  EXPECT_NE(LogText().find("Response timeout."), std::string::npos);
}

// Connects during set-up, so tests install their handler on an open channel. The base set-up has
// to come first, because Initialize loads the name maps from the site it prepares.
class NamedPeerPlugin : public PeerPlugin {
 protected:
  void SetUp() override {
    PeerPlugin::SetUp();
    Connect(" NAME=" + std::to_string(kNameLevel));
  }
};

TEST_F(NamedPeerPlugin, TakesByMnemonicNeverCarryAnotherTakesName) {
  m_fake.SetHandler([](FakeEECPServer& s, const CEECPBuffer& r) {
    // Two statuses answer the two takes that are sent. They must land on the first and third of
    // the five takes, not on the first two.
    s.Reply(r, eecp::DeviceSimpleTakeByNameReply{{}, {0, 12}});
  });
  // Input 9 has no mnemonic; input 5's holds a separator and was never mapped.
  const auto statuses = Takes({{1, 1, 3, 7}, {1, 1, 9, 8}, {1, 1, 4, 8}, {1, 1, 5, 7}, {1, 1, 3, 99}});
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxInvalidSrc, sLxDstLocked, sLxInvalidSrc, sLxInvalidDst}));
  const auto sent = m_fake.Received(eecp::kDeviceSimpleTakeByName);
  ASSERT_EQ(sent.size(), 1u);
  // Two pairs, then the length of the text: "SRC3,DST7;SRC4,DST8" has 19 characters and the
  // closing 0x04 makes 20. The header and these two words take up the first 24 bytes.
  EXPECT_EQ(sent[0].Word(4), 2u);
  EXPECT_EQ(sent[0].Word(5), 20u);
  EXPECT_EQ(sent[0].Length(), 24u + 20);
  EXPECT_EQ(BodyText(sent[0], 24), std::string("SRC3,DST7;SRC4,DST8\x04"));
  EXPECT_NE(LogText().find("Name refused, it holds a separator (sources 5)."), std::string::npos);
}

TEST_F(NamedPeerPlugin, StatusAndLocksByName) {
  m_fake.SetHandler([](FakeEECPServer& s, const CEECPBuffer& r) {
    if (r.Code() == eecp::kDeviceSimpleStatusByName) {
      auto fields = Words({2});
      // "Unknown" matches no source in the maps, so output 8 gets sLxInvalidSrc instead of an
      // input number.
      const std::string text = "DST7,SRC4;DST8,Unknown\x04";
      fields.insert(fields.end(), text.begin(), text.end());
      RawReply(s, r, fields);
    } else if (r.Code() == eecp::kDevLPRRequestByName) {
      // After the count, each record is device, level, lock code and a user name of 16 bytes. The
      // array initialiser fills the rest of "OPER7" with zeros, and the second record's name is
      // all zeros.
      auto fields = Words({2, 904, kNameLevel, 1});
      const char user[16] = "OPER7";
      fields.insert(fields.end(), user, user + 16);
      const auto second = Words({905, kNameLevel, 3});
      fields.insert(fields.end(), second.begin(), second.end());
      fields.insert(fields.end(), 16, 0);
      RawReply(s, r, fields);
    } else if (r.Code() == eecp::kDevSetLPRByName) {
      s.Reply(r, eecp::DevSetLPRByNameReply{{}, {0}});
    }
  });
  std::vector<LxOutputXPTAndLPR> entries(3);
  // Asks for outputs 7, 8 and 9 in one call, which covers a known source, an unknown source and an
  // output without a mnemonic.
  ASSERT_EQ(m_device.GetOutputXPTsAndLPRs(1, 7, entries), sLxSuccess);
  EXPECT_EQ(entries[0].lInput, 4);
  EXPECT_EQ(entries[0].oLPR.eState, lprLxLock);
  // The reply carries the name "OPER7", and the user map turns it back into number 51.
  EXPECT_EQ(entries[0].oLPR.lUserID, 51);
  EXPECT_EQ(entries[1].eOutputStatus, sLxInvalidSrc);
  // By name, code 3 reads as a release, while the replies by number use 6 for it; the two sets of
  // codes must be kept apart.
  EXPECT_EQ(entries[1].oLPR.eState, lprLxRelease);
  EXPECT_EQ(entries[2].eOutputStatus, sLxInvalidDst);  // output 9 has no mnemonic
  const auto asked = m_fake.Received(eecp::kDeviceSimpleStatusByName).at(0);
  // Output 9 is left out of the request, so the count is 2 for three entries.
  EXPECT_EQ(asked.Word(4), 2u);
  EXPECT_EQ(BodyText(asked, 20), std::string("DST7,DST8\x04"));
  const auto lockAsked = m_fake.Received(eecp::kDevLPRRequestByName).at(0);
  EXPECT_EQ(lockAsked.Word(5), static_cast<std::uint32_t>(kNameLevel));

  // User 50's name holds a separator: refused before anything is sent, like an unknown user.
  const std::vector<LxShareRtrSetLPR> items{{1, 7, {1, 51}}, {1, 7, {1, 50}}, {1, 9, {1, 51}}};
  std::vector<LxStatus> statuses(items.size());
  EXPECT_EQ(m_device.SetOutputLPRs(items, statuses), sLxSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxInvalidArgument, sLxInvalidDst}));
  const auto sent = m_fake.Received(eecp::kDevSetLPRByName);
  ASSERT_EQ(sent.size(), 1u);
  // 16 bytes of header, 16 of user name, two words, 8 of mnemonic and one level word make 52. The
  // mnemonic therefore starts at byte 40 and the level is word 12.
  EXPECT_EQ(sent[0].Length(), 52u);
  // The explicit length keeps the zero byte in the expected string, so the padding after the name
  // is compared as well.
  EXPECT_EQ(BodyText(sent[0], 16).substr(0, 6), std::string("OPER7\0", 6));
  EXPECT_EQ(sent[0].Word(8), 1u);
  EXPECT_EQ(sent[0].Word(9), 0u);
  EXPECT_EQ(BodyText(sent[0], 40).substr(0, 8), std::string("DST7\0\0\0\0", 8));
  EXPECT_EQ(sent[0].Word(12), static_cast<std::uint32_t>(kNameLevel));
}

// Goes through class registration and the COM interface instead of using the device class
// directly, so it covers the module's class object, its interfaces and the way status is passed
// out.
TEST(PeerModule, LoadedByClassId) {
  Site();
  ASSERT_EQ(lx::RegisterPluginLibrary(LX_CTRLSYS_PLUGIN), S_OK);
  ComPtr<ILxRtrProtocol4Itf> protocol;
  ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolCtrlSysImpl, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                             protocol.PutVoid()),
            S_OK);
  // The plug-in's own interface must be reachable from the general protocol interface.
  ComPtr<ILxRtrProtocolCtrlSysItf> marker;
  EXPECT_EQ(protocol.As(marker), S_OK);
  LxStatus status = sLxUnknownSWError;
  // The two results are separate: the COM call returns S_OK because it was carried out, and the
  // refused address is reported in the status.
  ASSERT_EQ(protocol->Initialize("E,no address", "CPt_18", llmLxErrors, 18, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidArgument);
  std::int32_t size = 0;
  // The block size is a constant of the device class, so it is answered even after a failed
  // Initialize.
  EXPECT_EQ(protocol->GetBackgroundStatusBlockSize(&size, &status), S_OK);
  EXPECT_EQ(size, 32);
  protocol->Shutdown();
}

}  // namespace
