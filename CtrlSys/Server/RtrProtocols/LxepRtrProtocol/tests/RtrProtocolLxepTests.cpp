// The LXEP device class against a scripted router on loopback: init strings, retries, the old
// status form, batches with failed entries, and hostile replies.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "LxepRtrProtocol/RtrProtocolLxep.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"
#include "Utilities/Comm/testutils/QueryBeside.h"

namespace {

using lx::testing::FakeLxepServer;
using lx::testing::LxepReply;
using lx::testing::LxepRequest;
using Words = std::vector<std::uint32_t>;
using Clock = std::chrono::steady_clock;

// The tests call RtrProtocolLxep directly and let FakeLxepServer answer through a handler that
// builds each reply from the request it gets. Error(), Status() and Takes() make the usual
// replies, and a handler writes its own fields where a test needs an odd one. Results are checked
// on both sides: the statuses and entries the device hands back, and the codes and bodies the
// router recorded. Tests on the fixture call Start() first; tests that loop over cases build a new
// device each time, so that an error count or a learned status form cannot pass from one case to
// the next.
constexpr std::uint32_t kErrorReply = 0x80000000u;

// The result stays in network byte order, as inet_pton writes it, so Address() is compared in that
// order too. Text that does not parse gives 0.
std::uint32_t Ip(const char* text) {
  in_addr a{};
  inet_pton(AF_INET, text, &a);
  return a.s_addr;
}

// The code is the bare reply bit with no request code in it, so only the echoed sequence ties the
// error to its request.
FakeLxepServer::Writes Error(const LxepRequest& r, std::uint32_t code) {
  return {LxepReply(kErrorReply, r.sequence, {code})};
}

// A status reply for the request's outputs, every output on input 5 with code `code`.
FakeLxepServer::Writes Status(const LxepRequest& r, std::uint32_t code = 0) {
  // The third word is the number of outputs. For 0x5E each output takes two words, code then
  // input; for other requests just the input. With body {1, 1, 2} and code 0 the fields are {1, 1,
  // 2, 0, 5, 0, 5} for 0x5E and {1, 1, 2, 5, 5} for 0x5D.
  Words fields{r.body[0], r.body[1], r.body[2]};
  for (std::uint32_t i = 0; i < r.body[2]; ++i) {
    if (r.code == 0x5E) fields.push_back(code);
    fields.push_back(5);
  }
  return {LxepReply(r.code | 0x80000000u, r.sequence, fields)};
}

// Answers as many takes as the request's first word says; takes beyond the end of `results` get 0,
// so {} means that all succeed. The reply code is fixed, so a 0x55 request is answered with
// 0x80000050 as well.
FakeLxepServer::Writes Takes(const LxepRequest& r, const Words& results) {
  Words fields{r.body[0]};
  for (std::uint32_t i = 0; i < r.body[0]; ++i) fields.push_back(i < results.size() ? results[i] : 0);
  return {LxepReply(0x80000050, r.sequence, fields)};
}

TEST(LxepInitString, AddressTimeOutAndOptions) {
  struct Case {
    const char* init;
    LxStatus status;
    const char* address;
    // What the device ends up with, not what the string says: 300 comes out as 500, 2000 stays,
    // and a string without a time gives 1000. The HP field does not change it.
    std::uint32_t timeout;
  } cases[] = {
      {"10.1.2.3", sLxSuccess, "10.1.2.3", 1000},
      {"E1,10.1.2.3,300", sLxSuccess, "10.1.2.3", 500},
      {"E1,10.1.2.3,T2000", sLxSuccess, "10.1.2.3", 2000},
      {"E1,10.1.2.3,HP:5195", sLxSuccess, "10.1.2.3", 1000},
      {"E1,10.1.2.3,HP:5195,2000", sLxSuccess, "10.1.2.3", 2000},
      {"router-one", sLxInvalidArgument, "255.255.255.255", 1000},
  };
  for (const Case& c : cases) {
    // A new device per string, so that the address of an earlier case cannot stand in for one that
    // failed to parse.
    RtrProtocolLxep device;
    EXPECT_EQ(device.Initialize(1, c.init), c.status) << c.init;
    EXPECT_EQ(device.Address(), Ip(c.address)) << c.init;
    EXPECT_EQ(device.TimeoutMs(), c.timeout) << c.init;
  }
}

TEST(LxepInitString, WithoutAnAddressTheChannelIsNotAvailable) {
  RtrProtocolLxep device;
  EXPECT_EQ(device.Initialize(1, "no address"), sLxInvalidArgument);
  EXPECT_FALSE(device.IsCommChannelAvailable());
  EXPECT_EQ(device.OpenCommChannel(true), sLxRouterOffline);
  // Starts as OK so that the check below fails if GetHealthState() leaves it alone.
  LxComponentHealthState health = chsLxOK;
  device.GetHealthState(health);
  EXPECT_NE(health, chsLxOK);
}

class LxepDevice : public ::testing::Test {
 protected:
  // The last argument 0 keeps a value already set in the environment. SetUp() runs before the test
  // body, so the variable is there before Start() opens the channel.
  void SetUp() override { setenv("LX_PING_ALWAYS_ANSWERS", "1", 0); }
  // The device on a scripted router, through the custom-port field.
  void Start(FakeLxepServer::Handler handler, const std::string& addressOptions = "") {
    m_router = std::make_unique<FakeLxepServer>(std::move(handler));
    ASSERT_EQ(m_device.Initialize(1, "E1,127.0.0.1" + addressOptions + ",HP:" +
                                         std::to_string(m_router->Port()) + ",T500"),
              sLxSuccess);
    ASSERT_EQ(m_device.OpenCommChannel(true), sLxSuccess);
  }
  // Request codes in the order the router recorded them. Opening the channel adds none, so tests
  // can compare the whole list.
  Words Codes() const {
    Words codes;
    for (const auto& r : m_router->Requests()) codes.push_back(r.code);
    return codes;
  }
  std::int32_t Errors() {
    std::int32_t errors = 0;
    LxComponentHealthState health;
    m_device.GetProtocolHealth(errors, health);
    return errors;
  }

  // Declared before the device, so the device is destroyed first, while its router still exists.
  std::unique_ptr<FakeLxepServer> m_router;
  RtrProtocolLxep m_device;
};

// Status queries run beside the background thread: a reconnect must never end with an open
// socket on a link that reads inactive, where every read would fail and nothing would reopen it.
TEST_F(LxepDevice, StatusQueriesBesideReconnectsNeverLeaveTheLinkInactive) {
  Start([](const LxepRequest& r) { return Status(r); });
  const auto outcome = lx::testing::ReconnectBesideStatusQueries(m_device, [&] {
    std::vector<LxOutputXPT> xpts(1);
    return m_device.GetOutputXPTs(1, 1, xpts) == sLxSuccess;
  });
  // Without this the test would also pass if no query had run at all.
  EXPECT_GT(outcome.queries, 0);
  EXPECT_EQ(outcome.failures, 0);
  EXPECT_TRUE(m_device.IsCommChannelAvailable());
}

TEST_F(LxepDevice, StaleRepliesAreDroppedAndBusyRoutersRetried) {
  std::atomic<int> calls{0};
  Start([&](const LxepRequest& r) -> FakeLxepServer::Writes {
    // The first two requests get error 6 and the third gets the replies below, so three calls in
    // all mean two retries, and none caused by the stale reply.
    if (++calls <= 2) return Error(r, 6);
    // Well formed except for the sequence, which is one behind. Its input is 9 where the good
    // reply has 5, so taking the wrong one shows in xpts[0].
    auto stale = LxepReply(0x8000005E, r.sequence - 1, {1, 1, 1, 0, 9});
    auto good = Status(r);
    return {stale, good[0]};
  });
  std::vector<LxOutputXPT> xpts(1);
  EXPECT_EQ(m_device.GetOutputXPTs(1, 1, xpts), sLxSuccess);
  EXPECT_EQ(xpts[0].lInput, 5);
  EXPECT_EQ(calls, 3);
}

TEST_F(LxepDevice, RouterWithoutTheNewStatusRequestIsReadTheOldWayFromThenOn) {
  Start([](const LxepRequest& r) { return r.code == 0x5E ? Error(r, 8) : Status(r); });
  std::vector<LxOutputXPT> xpts(3);
  EXPECT_EQ(m_device.GetOutputXPTs(1, 1, xpts), sLxSuccess);
  EXPECT_EQ(xpts[2].lInput, 5);
  EXPECT_TRUE(m_device.UsesOldStatusForm());
  EXPECT_EQ(m_device.GetOutputXPTs(1, 1, xpts), sLxSuccess);
  // Two reads make three requests: the first tries 0x5E, gets error 8 and repeats as 0x5D within
  // the same call; the second goes straight to 0x5D.
  EXPECT_EQ(Codes(), (Words{0x5E, 0x5D, 0x5D}));
}

TEST_F(LxepDevice, StatusReadFailures) {
  struct Case {
    const char* what;
    FakeLxepServer::Handler handler;
    LxStatus status;
    std::int32_t errorsCounted;
  } cases[] = {
      {"device not active", [](const LxepRequest& r) { return Error(r, 20); }, sLxNotActive, 0},
      {"a reply shorter than its outputs",
       [](const LxepRequest& r) -> FakeLxepServer::Writes {
         // Announces 4 outputs but carries the code and input of just one.
         return {LxepReply(0x8000005E, r.sequence, {1, 1, 4, 0, 5})};
       },
       sLxRouterOffline, 0},
      {"a reply of another code",
       [](const LxepRequest& r) -> FakeLxepServer::Writes {
         return {LxepReply(0x80000052, r.sequence, {1, 1, 4})};
       },
       sLxRouterOffline, 1},
  };
  for (auto& c : cases) {
    RtrProtocolLxep device;
    m_router = std::make_unique<FakeLxepServer>(c.handler);
    ASSERT_EQ(device.Initialize(1, "E1,127.0.0.1,HP:" + std::to_string(m_router->Port())), sLxSuccess);
    ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
    // 77 marks entries nobody wrote: a failed read has to leave the caller's first entry as it
    // was.
    std::vector<LxOutputXPT> xpts(4, LxOutputXPT{77, sLxSuccess});
    EXPECT_EQ(device.GetOutputXPTs(1, 1, xpts), c.status) << c.what;
    EXPECT_EQ(xpts[0].lInput, 77) << c.what;
    std::int32_t errors = 0;
    LxComponentHealthState health;
    device.GetProtocolHealth(errors, health);
    EXPECT_EQ(errors, c.errorsCounted) << c.what;
  }
}

TEST_F(LxepDevice, EachTakeGetsItsOwnStatus) {
  // Results go by position: 0, 3, 0 become success, sLxInvalidSrc, success, and the mix makes the
  // whole call sLxPartialSuccess.
  Start([](const LxepRequest& r) { return Takes(r, {0, 3, 0}); });
  const LxShareRtrXPT takes[] = {{1, 9, 1, 1}, {1, 9, 99, 2}, {1, 9, 3, 3}};
  std::vector<LxStatus> statuses(3, sLxUnknownSWError);
  EXPECT_EQ(m_device.SetOutputXPTs(takes, statuses), sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxInvalidSrc, sLxSuccess}));
}

// A router that answers a take with a whole-message error reply refuses it for the reason the
// error names: the caller hears that reason, not an offline router.
TEST_F(LxepDevice, AnErrorReplyToATakeIsTheRefusalItNames) {
  const struct {
    std::uint32_t error;
    LxStatus status;
  } cases[] = {{12, sLxDstLocked}, {13, sLxDstProtected}, {3, sLxInvalidSrc}, {2, sLxRouterOffline}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    RtrProtocolLxep device;
    m_router = std::make_unique<FakeLxepServer>([&](const LxepRequest& r) { return Error(r, c.error); });
    ASSERT_EQ(device.Initialize(1, "E1,127.0.0.1,HP:" + std::to_string(m_router->Port())), sLxSuccess);
    ASSERT_EQ(device.OpenCommChannel(true), sLxSuccess);
    const LxShareRtrXPT takes[] = {{1, 9, 1, 1}, {1, 9, 2, 2}};
    std::vector<LxStatus> statuses(2, sLxUnknownSWError);
    EXPECT_EQ(device.SetOutputXPTs(takes, statuses), c.status);
    // The one error stands for the whole message, so both takes get the status that the call
    // returns.
    EXPECT_EQ(statuses, std::vector<LxStatus>(2, c.status));
  }
}

TEST_F(LxepDevice, ALostSecondChunkLeavesTheFirstChunksTakesMade) {
  Start([](const LxepRequest& r) -> FakeLxepServer::Writes {
    // 600 takes go out as 510 and then 90. Just the request with 510 is answered, so entries 0 to
    // 509 stay made and 510 to 599 fail.
    if (r.body[0] == 510) return Takes(r, {});
    return {};  // the second request is never answered
  });
  std::vector<LxShareRtrXPT> takes(600, LxShareRtrXPT{1, 9, 1, 1});
  // Preset to success, so the 90 failures counted below must have been written by the device.
  std::vector<LxStatus> statuses(600, sLxSuccess);
  EXPECT_EQ(m_device.SetOutputXPTs(takes, statuses), sLxPartialSuccess);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), sLxSuccess), 510);
  EXPECT_EQ(statuses[510], sLxFailed);
  EXPECT_EQ(statuses[599], sLxFailed);
}

TEST_F(LxepDevice, CoherentTakesAndLockRecords) {
  Start([](const LxepRequest& r) -> FakeLxepServer::Writes {
    // The last two words are the results of the two records: 0 for the first, 12 for the second,
    // which is therefore refused.
    if (r.code == 0x51) return {LxepReply(0x80000002, r.sequence, {0x80, 2, 0, 12})};
    return Takes(r, {});
  }, "!COHERENT");
  const LxShareRtrXPT takes[] = {{1, 9, 1, 1}};
  std::vector<LxStatus> statuses(1);
  EXPECT_EQ(m_device.SetOutputXPTs(takes, statuses), sLxSuccess);
  const LxShareRtrSetLPR records[] = {{1, 4, {1, 9}}, {1, 5, {2, 9}}};
  std::vector<LxStatus> lprStatuses(2);
  EXPECT_EQ(m_device.SetOutputLPRs(records, lprStatuses), sLxPartialSuccess);
  EXPECT_EQ(lprStatuses[0], sLxSuccess);
  EXPECT_NE(lprStatuses[1], sLxSuccess);
  EXPECT_EQ(Codes(), (Words{0x55, 0x51}));
  // The record count, then four words per record in the order of its initializer: 1, 4, 1, 9 and
  // 1, 5, 2, 9.
  EXPECT_EQ(m_router->Requests()[1].body, (Words{2, 1, 4, 1, 9, 1, 5, 2, 9}));
}

TEST_F(LxepDevice, LockRecordsOnAClosedConnectionStayFailed) {
  Start([](const LxepRequest& r) { return Takes(r, {}); });
  m_device.CloseCommChannel();
  const LxShareRtrSetLPR records[] = {{1, 4, {1, 9}}, {1, 5, {2, 9}}};
  // Preset to success: a call that gives up early must still mark each record failed, or the
  // caller would take them as set.
  std::vector<LxStatus> statuses(2, sLxSuccess);
  EXPECT_EQ(m_device.SetOutputLPRs(records, statuses), sLxRouterOffline);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxFailed, sLxFailed}));
}

TEST_F(LxepDevice, ChangeListsAndTheirRefusals) {
  // Picks the handler's answer for each step: 35 means an empty list with success, 8 an
  // unsupported feature, 0 the real list.
  std::atomic<std::uint32_t> error{35};
  Start([&](const LxepRequest& r) -> FakeLxepServer::Writes {
    if (error != 0) return Error(r, error);
    return {LxepReply(0x80000053, r.sequence, {2, 1, 1, 0, 41, 6, 3, 1, 9})};
  });
  std::vector<RtrChangeRecord> changes;
  EXPECT_EQ(m_device.GetXPTAndLPRChanges(1, changes), sLxSuccess);
  EXPECT_TRUE(changes.empty());
  error = 8;
  EXPECT_EQ(m_device.GetXPTAndLPRChanges(1, changes), sLxFeatureNotSupported);
  error = 0;
  ASSERT_EQ(m_device.GetXPTAndLPRChanges(1, changes), sLxSuccess);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].status, 41);  // no signal type known for the level: left as it came
  EXPECT_EQ(changes[0].output, 6);
}

TEST_F(LxepDevice, LevelLayoutMovesToTheControllersNumbering) {
  Start([](const LxepRequest& r) -> FakeLxepServer::Writes {
    if (r.code == 0x59) {
      // Two levels of eight words each, level 1 and level 3. Level 1 has 64 inputs from 129 on, so
      // its last input is 129 + 64 - 1 = 192.
      return {LxepReply(0x80000059, r.sequence, {2, 1, 0, 1, 64, 129, 1, 32, 1, 3, 15, 1, 8, 1, 1, 8, 1})};
    }
    if (r.code == 0x5000) return {LxepReply(0x80005000, r.sequence, {0, 7, 9})};
    return Status(r, 4);
  });
  LxPhysLvlInfoFromRtr info{};
  EXPECT_EQ(m_device.GetPhysLvlInfoFromRtr(5, info), sLxInvalidLevel);
  EXPECT_EQ(Codes(), (Words{0x59}));  // no probe of a level the router does not list
  EXPECT_EQ(m_device.GetPhysLvlInfoFromRtr(1, info), sLxSuccess);
  EXPECT_EQ(info.lInputStart, 129);
  EXPECT_EQ(info.lInputEnd, 192);
  EXPECT_EQ(info.lRtrType, 7);
  EXPECT_EQ(info.lCntrlCardType, 9);
  // Level 3 was not stored (the search stopped at level 1); a second read of it stores it.
  EXPECT_EQ(m_device.MapStatus(3, 41), sLxEmbedderBypassed);
  EXPECT_EQ(m_device.GetPhysLvlInfoFromRtr(3, info), sLxSuccess);
  EXPECT_EQ(m_device.MapStatus(3, 4), sLxUnknownPortStatus);
  // The same code maps differently by level: 4 is sLxUnknownPortStatus on level 3 but
  // sLxInvalidDst on level 1.
  EXPECT_EQ(m_device.MapStatus(1, 41), sLxSuccess);
  EXPECT_EQ(m_device.MapStatus(1, 4), sLxInvalidDst);
}

TEST_F(LxepDevice, DetectWithoutAnAnswerIsOfflineAndCounted) {
  Start([](const LxepRequest&) -> FakeLxepServer::Writes { return {}; });
  EXPECT_EQ(m_device.PerformDetectRouter(), sLxRouterOffline);
  EXPECT_EQ(Errors(), 1);
}

TEST_F(LxepDevice, StandbyIsTwoRequestsASecondApart) {
  Start([](const LxepRequest& r) -> FakeLxepServer::Writes {
    return {LxepReply(0x80000001, r.sequence)};
  });
  const auto start = Clock::now();
  EXPECT_EQ(m_device.GoStandby(), sLxSuccess);
  // Just a lower bound, so a slow machine cannot fail the test; the steady clock does not jump
  // when the system time is set.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));
  const auto requests = m_router->Requests();
  // Asserted, not expected, since the lines below index both requests.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, (Words{1, 1}));
  EXPECT_EQ(requests[1].body, (Words{1, 0}));
}

}  // namespace
