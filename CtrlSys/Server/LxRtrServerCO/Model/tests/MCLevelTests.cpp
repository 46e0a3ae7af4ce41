// Machine-control levels: one port list from both ranges, the take checks, the joins a take or a
// router report makes, the KM4471 card's own takes and reports, and path lock and protect.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "Model/RtrPhysLvlMC.h"
#include "Model/testutils/ControlFixture.h"

namespace {

using rtr_testing::ControlFixture;
using rtr_testing::FakeRouterHardware;
using rtr_testing::SmallLevel;

// The states come in pairs on the two ends of a join: master with slave, receive-only master with
// receive-only slave. A free port has no partner.
constexpr LxStatus kFree = sLxFreeSrc;
constexpr LxStatus kMaster = sLxMCPortMasterPointToPoint;
constexpr LxStatus kSlave = sLxMCPortSlavePointToPoint;
constexpr LxStatus kMasterRO = sLxMCPortMasterReceiveOnly;
constexpr LxStatus kSlaveRO = sLxMCPortSlaveReceiveOnly;

// The signal type is what makes this a machine-control level; the rest is an ordinary small level
// with equal input and output ranges.
RtrLvlConfig MCLevel(std::int32_t size = 8) {
  RtrLvlConfig config = SmallLevel(1, 1, size);
  config.signalType = CRtrLvlInfo::kMachineControlSignalType;
  return config;
}

// The flag says who becomes master: 0 the destination, 1 the source, 2 the source as a broadcast
// master.
LxDevTakeData2 Take(LxTakeMode mode, std::int32_t flag = 0) {
  LxDevTakeData2 take{};
  take.eTakeMode = mode;
  take.oTakeFlags.cMCRouterFlag = static_cast<std::int8_t>(flag);
  return take;
}

// Joins input and output as a take the router confirmed without a change list.
void Join(CRtrPhysLvlMC& level, std::int32_t input, std::int32_t output, std::int32_t mode = MCJoin::kFirstIsMaster) {
  // With the default mode the output becomes master: Join(level, 7, 6) leaves port 6 as master of
  // 7 and port 7 as its slave. A failed assertion here ends only this helper, and the test goes
  // on.
  ASSERT_EQ(level.SetMCXPTByNumber({{0, 0}, {0, 0}, input, output, mode}), sLxSuccess);
}

// What the start-up read of a router with no joins leaves: every port free.
void FreeAll(CRtrPhysLvlMC& level) {
  // Ports start with an unknown status, which is not the same as free. Tests about free ports need
  // this first, and it must come before Join, as it would undo the joins.
  for (std::int32_t n = level.Info().outputStart; n <= level.Info().outputEnd; ++n)
    ASSERT_EQ(level.UpdateOutputXPT(n, {n, sLxFreeSrc}, false), sLxSuccess);
}

// The port must be one of the level's own. A result of -1 means no partner, which no port number
// can be confused with.
std::int32_t PartnerOf(const CRtrPhysLvlMC& level, std::int32_t port) {
  const CRtrPortAdvIn* source = level.GetPort(port)->GetSourcePort();
  return source ? source->GetPort() : -1;
}

// Port number -> (state, partner or -1).
using PortStates = std::map<std::int32_t, std::pair<LxStatus, std::int32_t>>;

// Only the ports listed are compared, so a case has to name each port whose state matters,
// including those that should stay as they were.
void ExpectPorts(const CRtrPhysLvlMC& level, const PortStates& expected, const std::string& name) {
  for (const auto& [port, state] : expected) {
    EXPECT_EQ(level.GetPort(port)->StoredStatus(), state.first) << name << ": port " << port;
    EXPECT_EQ(PartnerOf(level, port), state.second) << name << ": partner of port " << port;
  }
}

// A level on a KM4471 card whose roles are reversed or not, as read from the router; with a
// second control point on request.
std::unique_ptr<ControlFixture> KM4471Level(bool reverse, bool withSecondary = false) {
  // The callback sets up the fake hardware while the fixture is being built, so the control point
  // already finds the card when it starts.
  auto f = std::make_unique<ControlFixture>(MCLevel(), withSecondary, [reverse](FakeRouterHardware& hw) {
    hw.offersKM4471 = true;
    hw.km4471Reverse = reverse ? lxbTrue : lxbFalse;
    hw.levelInfoStatus = sLxSuccess;
    hw.levelInfo = {1, 8, 1, 8, 0, 2, CRtrPhysLvlMC::kKM4471Card};
  });
  // The reversed roles are known to the level only after this read, so it has to come before any
  // take or report.
  EXPECT_EQ(f->MCLevel().ReadLvlInfoFromRtr(f->Manager()), sLxSuccess);
  return f;
}

// Inputs 1 to 16 and outputs 5 to 20 become one list of ports 5 to 20: port 4 is gone although it
// was a configured input, and 20 exists although the inputs ended at 16.
TEST(MCLevel, BothRangesBecomeOnePortListAndDevicesAreEnteredOnBothSides) {
  RtrLvlConfig config = MCLevel();
  config.inputStart = 1;
  config.inputEnd = 16;
  config.outputStart = 5;
  config.outputEnd = 20;
  // Device 300 both ways on port 6; device 400 in on 7 and out on 9; a direction that is none.
  config.devices = {{300, 1, 6, 3}, {400, 1, 7, 1}, {400, 1, 9, 2}, {500, 1, 8, 4}};
  ControlFixture f(config);
  CRtrPhysLvlMC& level = f.MCLevel();
  EXPECT_EQ(level.GetPort(4), nullptr);
  ASSERT_NE(level.GetPort(5), nullptr);
  EXPECT_EQ(level.GetPort(5)->GetPort(), 5);
  EXPECT_NE(level.GetPort(20), nullptr);
  EXPECT_EQ(level.GetPort(21), nullptr);
  const std::string log = f.Fixture().LogText();
  EXPECT_NE(log.find("InputStart = 1, OutputStart = 5. LX4000 software will force them to be the same."), std::string::npos);
  EXPECT_NE(log.find("InputEnd = 16, OutputEnd = 20. LX4000 software will force them to be the same."), std::string::npos);

  std::int32_t id = 0, vlid = 0;
  LxDevIDAndVLID source{};
  // One port object is both an input and an output and keeps a device for each side. The qualified
  // calls pick the side; direction 3 entered device 300 on both.
  EXPECT_TRUE(level.GetPort(6)->CRtrPortAdvIn::GetDevice(source));
  EXPECT_TRUE(level.GetPort(6)->CRtrPortOut::GetDevice(id, vlid));
  EXPECT_EQ(source.lDevID, 300);
  EXPECT_EQ(id, 300);
  // Separate ports for each side: no same-port entry.
  EXPECT_TRUE(level.GetPort(7)->CRtrPortAdvIn::GetDevice(source));
  EXPECT_FALSE(level.GetPort(7)->CRtrPortOut::GetDevice(id, vlid));
  EXPECT_FALSE(level.GetPort(9)->CRtrPortAdvIn::GetDevice(source));
  EXPECT_TRUE(level.GetPort(9)->CRtrPortOut::GetDevice(id, vlid));
  // Takes by device find a port of both kinds as source and as destination.
  CDeviceLookup lookup;
  // Device 400 must lead to port 7 as a source and to port 9 as a destination, so the lookup has
  // to keep the two directions apart for the same device.
  level.RegisterDevices(&lookup);
  CDeviceLookupEntry found;
  for (const auto& [device, port, asSource] : {std::tuple{300, 6, true}, {300, 6, false}, {400, 7, true}, {400, 9, false}}) {
    const LxStatus status = asSource ? lookup.LookupSrc({device, 1}, &found) : lookup.LookupDst({device, 1}, &found);
    ASSERT_EQ(status, sLxSuccess) << device;
    EXPECT_EQ(found.pLevel, &level);
    EXPECT_EQ(found.lPort, port) << device << (asSource ? " as source" : " as destination");
  }
  EXPECT_NE(log.find("CRtrPortMC::AddDev(...) called with invalid direction. , Direction = 4"), std::string::npos);
  EXPECT_NE(log.find("Invalid port information in Physical connections table. DevID = 500"), std::string::npos);
}

TEST(MCLevel, TakesAreRefusedOnlyForMissingPortsLocksAndPortsInUse) {
  ControlFixture f(MCLevel());
  CRtrPhysLvlMC& level = f.MCLevel();
  FreeAll(level);
  // This must follow FreeAll. Ports 3 and 4 are now the only ones in use, and the cases below
  // count on that.
  Join(level, 3, 4);  // ports 3 and 4 in use, the others free
  // User 9 holds the lock and the takes are made by user 1, so port 6 is refused as either end,
  // even for an automatic take.
  level.GetPort(6)->SetLPRAndPropagate({lprLxLock, 9}, 0);
  struct Case {
    const char* name;
    LxTakeMode mode;
    std::int32_t flag, input, output;
    LxStatus expected;
  };
  // The take mode decides about ports in use: automatic takes them over, manual and semiautomatic
  // refuse and say whether the source, the destination or both are in the way. Sending 4 to 4
  // means freeing port 4, so it passes even in manual mode.
  const Case cases[] = {
      {"unknown output", tmLxAutomatic, 0, 1, 99, sLxInvalidDst},
      {"unknown input", tmLxAutomatic, 0, 99, 1, sLxInvalidSrc},
      {"manual, free input, output in use", tmLxManual, 0, 1, 4, sLxDestinationInUse},
      {"automatic, free input, output in use", tmLxAutomatic, 0, 1, 4, sLxSuccess},
      {"semiautomatic, input in use, output free", tmLxSemiautomatic, 0, 3, 1, sLxSourceInUse},
      {"manual, both in use", tmLxManual, 0, 3, 4, sLxBothInUse},
      {"manual broadcast from a port in use", tmLxManual, 2, 3, 1, sLxSuccess},
      {"manual, both free", tmLxManual, 0, 1, 2, sLxSuccess},
      {"freeing a port in use is automatic", tmLxManual, 0, 4, 4, sLxSuccess},
      {"output locked by another user", tmLxAutomatic, 0, 1, 6, sLxDstLocked},
      {"input locked by another user", tmLxAutomatic, 0, 6, 1, sLxSourceLocked},
  };
  // ValidateXPT only checks and joins nothing, so all cases can share one level without affecting
  // each other.
  for (const Case& c : cases)
    EXPECT_EQ(level.ValidateXPT(c.mode, Take(c.mode, c.flag).oTakeFlags, 1, c.input, c.output), c.expected) << c.name;
}

// Each case starts with port 6 as master of 7. When the router answers with a change list, that
// list decides the result, including ports the take did not name; when the list is empty, the
// level makes the join itself from the flag.
TEST(MCLevel, TakesJoinThePortsTheRouterReports) {
  struct Case {
    const char* name;
    std::int32_t flag, input, output;
    LxTakeMode mode;
    std::vector<LxOutputXPT> changes;  // (port, state) the router answers
    PortStates expected;
  };
  const Case cases[] = {
      {"destination is master, no change list", 0, 2, 5, tmLxAutomatic, {}, {{5, {kMaster, 2}}, {2, {kSlave, 5}}, {6, {kMaster, 7}}, {7, {kSlave, 6}}}},
      {"source is master, no change list", 1, 2, 5, tmLxAutomatic, {}, {{5, {kSlave, 2}}, {2, {kMaster, 5}}}},
      {"a change list that frees a third port", 0, 2, 5, tmLxAutomatic, {{5, kMaster}, {2, kSlave}, {7, kFree}},
       {{5, {kMaster, 2}}, {2, {kSlave, 5}}, {6, {kFree, -1}}, {7, {kFree, -1}}}},
      {"taking a port from its partner frees the partner", 0, 2, 6, tmLxAutomatic, {{6, kMaster}, {2, kSlave}},
       {{6, {kMaster, 2}}, {2, {kSlave, 6}}, {7, {kFree, -1}}}},
      {"a free-source take frees the output and its partner", 0, 1, 6, tmLxFreeSrc, {{6, kFree}, {7, kFree}},
       {{6, {kFree, -1}}, {7, {kFree, -1}}}},
  };
  for (const Case& c : cases) {
    ControlFixture f(MCLevel());
    CRtrPhysLvlMC& level = f.MCLevel();
    Join(level, 7, 6);
    // The answer has to be in place before the queue runs, because that is when the fake router
    // carries out the take.
    f.Primary().mcChanges = c.changes;
    LxDevTakeData2 take = Take(c.mode, c.flag);
    // DevXPT only checks and queues the take. The ports change in RunQueue, after the router has
    // answered.
    ASSERT_EQ(level.DevXPT(1, 0, take, c.input, c.output), sLxSuccess) << c.name;
    EXPECT_EQ(f.RunQueue(), sLxSuccess) << c.name;
    ExpectPorts(level, c.expected, c.name);
    ASSERT_EQ(f.Primary().mcTakes.size(), 1u) << c.name;
    // A free-source take is sent as the output joined to itself.
    const std::int32_t sentInput = c.mode == tmLxFreeSrc ? c.output : c.input;
    // Input 1 was requested in the free-source case, but 6 is sent with 6, which is how the router
    // is told to free a port.
    EXPECT_EQ(std::get<0>(f.Primary().mcTakes[0]), sentInput) << c.name;
    EXPECT_EQ(std::get<2>(f.Primary().mcTakes[0]), c.flag) << c.name;
  }
}

TEST(MCLevel, ARefusedTakeChangesNothingAndAChopIsATakeOfTheSecondInput) {
  ControlFixture f(MCLevel());
  CRtrPhysLvlMC& level = f.MCLevel();
  // The refusal comes from the router, not from the level's checks, so DevXPT still succeeds and
  // the error appears only when the queue runs.
  f.Primary().mcTakeStatus = sLxInvalidDst;
  ASSERT_EQ(level.DevXPT(1, 0, Take(tmLxAutomatic), 2, 5), sLxSuccess);
  EXPECT_EQ(f.RunQueue(), sLxInvalidDst);
  EXPECT_EQ(PartnerOf(level, 5), -1);
  // The output shows the router's error as its status but gets no partner, so a failed take never
  // looks like a join.
  EXPECT_EQ(level.GetPort(5)->StoredStatus(), sLxInvalidDst);
  EXPECT_NE(f.Fixture().LogText().find("Router has failed to execute Machine Control Take command."), std::string::npos);

  f.Primary().mcTakeStatus = sLxSuccess;
  // A chop between inputs 3 and 4 on output 6 is replaced by one ordinary take of input 4. The
  // router's chop function is not called.
  ASSERT_EQ(level.MakeChopCommand(tmLxAutomatic, 1, 3, 4, 6, 10), sLxSuccess);
  EXPECT_EQ(f.RunQueue(), sLxSuccess);
  EXPECT_EQ(f.Primary().chops, 0);
  // The refused take above was recorded too, so the chop's take is the second entry.
  ASSERT_EQ(f.Primary().mcTakes.size(), 2u);
  EXPECT_EQ(f.Primary().mcTakes[1], std::make_tuple(4, 6, 0));
  ExpectPorts(level, {{6, {kMaster, 4}}, {4, {kSlave, 6}}}, "chop");
}

// The same ports are used from step to step, so each report is applied to what the one before it
// left behind.
TEST(MCLevel, RouterReportsJoinFreeAndForgetPorts) {
  ControlFixture f(MCLevel());
  CRtrPhysLvlMC& level = f.MCLevel();
  // A join is reported once from each end. The second report has to agree with what the first one
  // already set up and must not break it.
  EXPECT_EQ(level.UpdateOutputXPT(5, {2, kMaster}, false), sLxSuccess);
  EXPECT_EQ(level.UpdateOutputXPT(2, {5, kSlave}, false), sLxSuccess);
  ExpectPorts(level, {{5, {kMaster, 2}}, {2, {kSlave, 5}}}, "joined");
  EXPECT_TRUE(level.GetPort(2)->HasPartnerAndState(level.GetPort(5), kSlave));
  // The router moves port 2 to port 3: port 5 is left alone and freed.
  EXPECT_EQ(level.UpdateOutputXPT(2, {3, kSlave}, true), sLxSuccess);
  // No report came for port 5. The level frees it itself when its only partner moves away,
  // otherwise it would go on showing a join that no longer exists.
  ExpectPorts(level, {{2, {kSlave, 3}}, {5, {kFree, -1}}}, "moved");
  // An unknown source or a software error shows as an unknown state without partner.
  EXPECT_EQ(level.UpdateOutputXPT(2, {3, sLxInvalidSrc}, true), sLxSuccess);
  ExpectPorts(level, {{2, {sLxUnknownPortStatus, -1}}}, "unknown");
  EXPECT_EQ(level.UpdateOutputXPT(99, {3, kSlave}, true), sLxInvalidDst);
  // A port reported joined to itself is free.
  EXPECT_EQ(level.UpdateOutputXPT(3, {3, kMaster}, true), sLxSuccess);
  ExpectPorts(level, {{3, {kFree, -1}}}, "itself");
}

// The card reports a partner, whether the port is in use as a source, and whether it is receive
// only. It does not say who is master; that follows from the source flag and the card's roles, so
// the same report {5, true, false} makes port 2 master normally and slave when reversed.
TEST(MCLevel, KM4471ReportsFollowTheReversedRolesAndArriveTwice) {
  struct Case {
    const char* name;
    bool reverse;
    LxKM4471MCXPT report;  // for port 2
    PortStates expected;
  };
  const Case cases[] = {
      {"in use as source is master", false, {5, lxbTrue, lxbFalse}, {{2, {kMaster, 5}}, {5, {kSlave, 2}}}},
      {"reversed: in use as source is slave", true, {5, lxbTrue, lxbFalse}, {{2, {kSlave, 5}}, {5, {kMaster, 2}}}},
      {"reversed, not in use as source, receive only: master of a listener", true, {5, lxbFalse, lxbTrue}, {{2, {kMasterRO, 5}}, {5, {kSlaveRO, 2}}}},
      {"not in use as source, receive only: a listener", false, {5, lxbFalse, lxbTrue}, {{2, {kSlaveRO, 5}}, {5, {kMasterRO, 2}}}},
      {"joined to itself", false, {2, lxbTrue, lxbFalse}, {{2, {kFree, -1}}}},
  };
  for (const Case& c : cases) {
    auto f = KM4471Level(c.reverse);
    CRtrPhysLvlMC& level = f->MCLevel();
    EXPECT_EQ(level.IsReverseSrcDst(), c.reverse) << c.name;
    // Shared control is the opposite of reversed roles, and both come from the same read of the
    // card.
    EXPECT_EQ(level.Info().sharedControl.load(), !c.reverse) << c.name;
    // The last argument is false outside polling, and then a single report is enough.
    EXPECT_EQ(level.UpdateKM4471MCXPT(2, c.report, false), sLxSuccess) << c.name;
    ExpectPorts(level, c.expected, c.name);
  }
  // While polling, a differing report is applied only the second time it comes.
  auto f = KM4471Level(false);
  CRtrPhysLvlMC& level = f->MCLevel();
  // The first differing report is only remembered, so port 3 keeps its unknown status. A passing
  // disagreement during polling thus does not change the level.
  EXPECT_EQ(level.UpdateKM4471MCXPT(3, {4, lxbTrue, lxbFalse}, true), sLxSuccess);
  EXPECT_EQ(level.GetPort(3)->StoredStatus(), sLxUnknownPortStatus);
  EXPECT_EQ(level.UpdateKM4471MCXPT(3, {4, lxbTrue, lxbFalse}, true), sLxSuccess);
  // The report was for port 3 only, but port 4 is made its slave at the same time, as the last
  // check shows.
  ExpectPorts(level, {{3, {kMaster, 4}}}, "second report");
  // The same state again is no change at all.
  EXPECT_EQ(level.UpdateKM4471MCXPT(3, {4, lxbTrue, lxbFalse}, true), sLxSuccess);
  ExpectPorts(level, {{3, {kMaster, 4}}, {4, {kSlave, 3}}}, "repeated");
}

// Ports 2 and 5 describe the same join from both ends. Port 1 has no entry in the fake and reads
// as free.
TEST(MCLevel, AKM4471LevelIsReadWithTheCardsOwnRead) {
  auto f = KM4471Level(false);
  f->Primary().km4471Ports = {{2, {5, lxbTrue, lxbFalse}}, {5, {2, lxbFalse, lxbFalse}}};
  ASSERT_EQ(f->MCLevel().ReadStatusBlock(f->Manager(), 1, 8, false), sLxSuccess);
  // The ordinary crosspoint read must not be used at all on this card, so its counter stays at
  // zero.
  EXPECT_EQ(f->Primary().reads, 0);
  ExpectPorts(f->MCLevel(), {{2, {kMaster, 5}}, {5, {kSlave, 2}}, {1, {kFree, -1}}}, "read");
}

// The card takes the master as the input, or as the output when its roles are reversed. A take of
// 2 onto 5 with the destination as master is therefore sent as 5 onto 2 on a normal card and
// unchanged on a reversed one.
TEST(MCLevel, KM4471TakesSendTheMasterAsTheCardExpectsIt) {
  struct Case {
    const char* name;
    std::int32_t flag;
    bool reverse;
    std::int32_t sentInput, sentOutput;  // take of input 2 onto output 5
    PortStates expected;
  };
  // The ends are swapped on the way to the card only. The expected port states follow the flag
  // alone, so they are the same whether the roles are reversed or not.
  const Case cases[] = {
      {"source master, roles as they are", 1, false, 2, 5, {{2, {kMaster, 5}}, {5, {kSlave, 2}}}},
      {"destination master, roles reversed", 0, true, 2, 5, {{5, {kMaster, 2}}, {2, {kSlave, 5}}}},
      {"destination master, roles as they are", 0, false, 5, 2, {{5, {kMaster, 2}}, {2, {kSlave, 5}}}},
      {"source master, roles reversed", 1, true, 5, 2, {{2, {kMaster, 5}}, {5, {kSlave, 2}}}},
  };
  // A take the first control point fails is run again on the second: with the same ends.
  for (const bool failover : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(failover ? "after a failover" : "on the first control point");
      auto f = KM4471Level(c.reverse, failover);
      // Only one answer is queued, so the first control point fails the take once and the command
      // moves to the second. If the swap were applied again on the second run, the ends would
      // arrive the wrong way round.
      if (failover) f->Primary().takeAnswers = {sLxFailed};
      ASSERT_EQ(f->MCLevel().DevXPT(1, 0, Take(tmLxAutomatic, c.flag), 2, 5), sLxSuccess) << c.name;
      EXPECT_EQ(f->RunQueue(), sLxSuccess) << c.name;
      FakeRouterHardware& taking = failover ? f->Secondary() : f->Primary();
      // The crosspoint is looked up on the control point that did the take, by level 1 and the
      // output as sent, not as requested.
      EXPECT_EQ(taking.crosspoints.at({1, c.sentOutput}), c.sentInput) << c.name;
      ExpectPorts(f->MCLevel(), c.expected, c.name);
    }
  }
  // Both broadcast takes have the same source. The second adds port 6 as a listener and must not
  // drop port 5.
  auto f = KM4471Level(false);
  ASSERT_EQ(f->MCLevel().DevXPT(1, 0, Take(tmLxAutomatic, 2), 2, 5), sLxSuccess);
  ASSERT_EQ(f->MCLevel().DevXPT(1, 0, Take(tmLxAutomatic, 2), 2, 6), sLxSuccess);
  EXPECT_EQ(f->RunQueue(), sLxSuccess);
  EXPECT_EQ(f->Primary().km4471Broadcasts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 5}, {2, 6}}));
  ExpectPorts(f->MCLevel(), {{5, {kSlaveRO, 2}}, {6, {kSlaveRO, 2}}}, "broadcast");
  // The master has its own broadcast state here, not the receive-only one, as it now has two
  // listeners.
  EXPECT_EQ(f->MCLevel().GetPort(2)->StoredStatus(), sLxMCPortMasterBroadcast);
  // A card with reversed roles has no broadcast take.
  auto reversed = KM4471Level(true);
  // The refusal comes from DevXPT itself, so no command is queued for a take the card could not
  // carry out.
  EXPECT_EQ(reversed->MCLevel().DevXPT(1, 0, Take(tmLxAutomatic, 2), 2, 5), sLxFeatureNotSupported);
  EXPECT_TRUE(reversed->Queue().IsEmpty());
}

// A path state is what a port gets from its partner's lock or protect. It carries the partner's
// user and is kept only while the join lasts and the port has no state of its own.
TEST(MCLevel, ALockOrProtectPutsAPathStateOnTheJoinedPorts) {
  ControlFixture f(MCLevel());
  CRtrPhysLvlMC& level = f.MCLevel();
  // Port 5 is the master and port 2 its slave. The steps below build on each other, so their order
  // matters.
  Join(level, 2, 5);
  const auto state = [&](std::int32_t port) { return level.GetPort(port)->StoredLPR(); };
  level.GetPort(5)->SetLPRAndPropagate({lprLxLock, 7}, 1);
  EXPECT_EQ(state(2).eState, lprLxPathLock);
  EXPECT_EQ(state(2).lUserID, 7);
  // A port with its own protect keeps it; releasing it gives it the partner's path lock at once.
  level.GetPort(2)->SetLPRAndPropagate({lprLxProtect, 3}, 1);
  EXPECT_EQ(state(2).eState, lprLxProtect);
  level.GetPort(2)->SetLPRAndPropagate({lprLxRelease, 3}, 1);
  EXPECT_EQ(state(2).eState, lprLxPathLock);
  // Releasing the lock where it was set clears both ends: port 2 has only a path state, which has
  // nothing left to stand on.
  level.GetPort(5)->SetLPRAndPropagate({lprLxRelease, 7}, 1);
  EXPECT_EQ(state(2).eState, lprLxRelease);
  EXPECT_EQ(state(5).eState, lprLxRelease);
  // A protect on a destination of a master protects the master's path, with its user.
  level.GetPort(2)->SetLPRAndPropagate({lprLxProtect, 4}, 1);
  EXPECT_EQ(state(5).eState, lprLxPathProtect);
  EXPECT_EQ(state(5).lUserID, 4);
  // Leaving the link clears the path state.
  Join(level, 3, 5);
  EXPECT_EQ(state(5).eState, lprLxRelease);
  EXPECT_EQ(state(2).eState, lprLxProtect);
  EXPECT_EQ(level.GetPort(2)->StoredStatus(), kFree);
}

// A master with two listeners turns from point-to-point into broadcast without a new take.
TEST(MCLevel, ASecondListenerMakesAMasterBroadcast) {
  ControlFixture f(MCLevel());
  CRtrPhysLvlMC& level = f.MCLevel();
  Join(level, 2, 5);
  level.GetPort(5)->AddPartner({0, 0}, level.GetPort(6));
  EXPECT_EQ(level.GetPort(5)->StoredStatus(), sLxMCPortMasterBroadcast);
  // The first partner stays the one returned as source port, so the second listener can be seen
  // only through GetOutputsForInput.
  EXPECT_EQ(PartnerOf(level, 5), 2);
  std::vector<std::int32_t> joined;
  LxLPR lpr{};
  ASSERT_EQ(level.GetOutputsForInput(5, joined, lpr), sLxSuccess);
  // The order in which the partners are returned is not part of the check, so they are sorted
  // before the comparison.
  std::sort(joined.begin(), joined.end());
  EXPECT_EQ(joined, (std::vector<std::int32_t>{2, 6}));
}

}  // namespace
