// Level validation, the choice of command for a take, virtual crosspoint set-up and device rows.
#include <gtest/gtest.h>

#include "Model/RtrCommand.h"
#include "Model/testutils/LevelFixture.h"

namespace {

using rtr_testing::LevelFixture;
using rtr_testing::SmallLevel;

// Everything not set here is zero, so a plain Take() is an automatic take with no flags and no
// chop.
LxDevTakeData2 Take(LxTakeMode mode = tmLxAutomatic, std::int8_t chop = 0) {
  LxDevTakeData2 take{};
  take.eTakeMode = mode;
  take.oTakeFlags.cChop = chop;
  return take;
}

// When several checks would fail, the caller sees the first one only. The order is output number,
// input number, exclusion, then the locks, and each case breaks one check while passing those
// before it, apart from the first, which has both numbers wrong.
TEST(LevelValidation, TakeChecksComeInOrder) {
  RtrLvlConfig config = SmallLevel(1, 1, 8);
  config.excluded.insert({2, 3});
  LevelFixture f(config);
  struct Case {
    std::int32_t input, output;
    LxStatus expected;
  };
  // Both locks belong to user 7 while the takes below are made by user 1; a lock stops other
  // users.
  f.Level().GetOutputPort(5)->SetLPR({lprLxLock, 7}, 0);
  f.Level().GetInputPort(6)->SetLPR({lprLxLock, 7}, 0);
  const Case cases[] = {
      {99, 99, sLxInvalidDst},   // the output is checked first
      {99, 1, sLxInvalidSrc},
      {2, 3, sLxXptExcluded},    // even with both ports free
      {1, 5, sLxDstLocked},
      {6, 1, sLxSourceLocked},
      {1, 1, sLxSuccess},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.input << " -> " << c.output);
    EXPECT_EQ(f.Level().ValidateXPT(tmLxAutomatic, {}, 1, c.input, c.output), c.expected);
  }
}

// Each refusal must come back from DevXPT itself, before a command is made, which the empty queue
// at the end proves for all of them together.
TEST(LevelValidation, RefusedTakesQueueNothing) {
  LevelFixture f(SmallLevel(1, 1, 8));
  EXPECT_EQ(f.Level().DevXPT(1, 0, Take(tmLxFreeSrc), 1, 1), sLxNoFreeSrcConfigured);
  // The chop flag does not get round the missing free source: the answer is the same as for a
  // plain take.
  EXPECT_EQ(f.Level().DevXPT(1, 0, Take(tmLxFreeSrc, 1), 1, 1), sLxNoFreeSrcConfigured);
  EXPECT_EQ(f.Level().DevXPT(1, 0, Take(), 1, 99), sLxInvalidDst);
  f.Level().SetValid(false);
  EXPECT_EQ(f.Level().DevXPT(1, 0, Take(), 1, 1), sLxInvalidLevel);
  // The level is still invalid from the step above, so this also shows that the inactive state is
  // checked before the level's validity.
  f.State().SetActive(false);
  EXPECT_EQ(f.Level().DevXPT(1, 0, Take(), 1, 1), sLxNotActive);
  EXPECT_TRUE(f.Queue().IsEmpty());
}

// Lock and protect can be kept in different places. Here locks are in the server and protects in
// the router, so a release or forced release has to go to the router, since it may end a protect,
// while a lock does not.
TEST(LevelValidation, LockProtectLocationsDecideWhereAChangeIsCarriedOut) {
  RtrLvlConfig config = SmallLevel(1, 1, 4);
  config.outputLock = 1;     // lock in the server
  config.outputProtect = 2;  // protect in the router
  config.inputLock = 2;      // a source lock cannot be kept in the router
  LevelFixture f(config);
  const CRtrLvlInfo& info = f.Level().Info();
  EXPECT_TRUE(info.IsLPRInRouter(lprLxRelease, true));
  EXPECT_TRUE(info.IsLPRInRouter(lprLxForceRel, true));
  EXPECT_FALSE(info.IsLPRInRouter(lprLxLock, true));
  // The unsupported location falls back to none instead of to the server, so source locks are
  // refused as not configured and the log says so.
  EXPECT_EQ(info.inputLock, lleLxLPRNone);
  EXPECT_EQ(f.Level().GetInputPort(1)->OkToChangeInputLPR(1, lprLxLock), sLxFeatureNotConfigured);
  EXPECT_NE(f.LogText().find("Source Locks will not be performed."), std::string::npos);
}

// The shared state is that of router 1 and the configuration names router 2. Configure must
// compare the two before it makes a level, because the level would send its commands through
// router 1's queue.
TEST(LevelValidation, ALevelOfAnotherRouterIsRefused) {
  LevelFixture f(SmallLevel(1, 1, 4));
  CRtrPhysLvlStd other(7, &f.Log(), &f.State(), &f.Queue());
  EXPECT_EQ(other.Configure(SmallLevel(2, 1, 4), &f.Sink(), 1), sLxConfigError);
  EXPECT_NE(f.LogText().find("Expected RtrID = 1, found RtrID = 2."), std::string::npos);
}

// An offline router keeps its lock/protect states and puts them back when it returns: they read
// as held, with the router's status, never as released.
TEST(LevelValidation, AnOfflineRoutersLockAndProtectStatesReadAsHeldWithTheRoutersStatus) {
  LevelFixture f(SmallLevel(1, 1, 8));
  f.Level().GetOutputPort(5)->SetLPR({lprLxProtect, 7}, 0);
  f.Level().GetInputPort(6)->SetLPR({lprLxLock, 8}, 0);
  struct Case {
    LxDevDirection direction;
    std::int16_t port;
    LxLPR held;
  };
  const Case cases[] = {{ddLxDestination, 5, {lprLxProtect, 7}}, {ddLxSource, 6, {lprLxLock, 8}}};
  // The states are set once, before the loop, and read in both passes: going offline may change
  // the status but neither the state nor the user.
  for (const bool online : {true, false}) {
    f.State().SetOnline(online, lxrpLxep);
    const LxStatus expected = online ? sLxSuccess : sLxRouterOffline;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(online ? "online" : "offline") + (c.direction == ddLxSource ? ", input" : ", output"));
      LxLPRInfo info{};
      EXPECT_EQ(f.Level().GetPhysLPRInfo({1, c.port, c.direction}, info), expected);
      EXPECT_EQ(info.oLPR.eState, c.held.eState);
      EXPECT_EQ(info.oLPR.lUserID, c.held.lUserID);
      LxLPRInfo device{};
      // The lookup by device has no return value to test here, so the router's status is read from
      // eVLStatus in the answer.
      f.Level().GetDevLPRInfo({0, 0, c.direction}, device, c.port);
      EXPECT_EQ(device.eVLStatus, expected);
      EXPECT_EQ(device.oLPR.eState, c.held.eState);
    }
  }
}

// With 8 physical ports and 2 virtual ones, 9 and 10 are virtual and 11 is outside the level.
// Input 0 is not a port, so both virtual outputs start on input 1 and the log names the rejected
// default.
TEST(VirtualLevel, VirtualCrosspointsStartOnAValidDefaultInput) {
  RtrLvlConfig config = SmallLevel(1, 1, 8, 2);
  config.defaultVirtualInput = 0;
  LevelFixture f(config);
  EXPECT_TRUE(f.Level().Info().IsVirtualInput(9));
  EXPECT_TRUE(f.Level().Info().IsVirtualOutput(10));
  EXPECT_FALSE(f.Level().Info().IsVirtualOutput(11));
  for (std::int32_t vout : {9, 10}) {
    const CRtrPortAdvIn* source = f.Level().GetOutputPort(vout)->GetSourcePort();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetPort(), 1);
  }
  EXPECT_NE(f.LogText().find("Default virtual input 0 from the database is not valid"), std::string::npos);
}

// The search follows virtual ports only up to a limit, which also ends it if they form a loop.
// From output 5 it passes 6 to 12, seven hops, before input 3 and gives null; from output 10 it
// passes only 11 and 12 and finds input 3.
TEST(VirtualLevel, PhysicalInputOfALongChainIsNone) {
  LevelFixture f(SmallLevel(1, 1, 4, 8));
  // Virtual outputs 5..12 pair with virtual inputs 5..12: chain 5 <- 6 <- ... <- 12 <- input 3.
  for (std::int32_t v = 5; v < 12; ++v) f.Level().SetXPT({0, 0}, v + 1, v, sLxSuccess, true);
  f.Level().SetXPT({0, 0}, 3, 12, sLxSuccess, true);
  EXPECT_EQ(f.Level().GetPhysicalInput(5), nullptr);  // seven hops
  ASSERT_NE(f.Level().GetPhysicalInput(10), nullptr);
  EXPECT_EQ(f.Level().GetPhysicalInput(10)->GetPort(), 3);
}

TEST(DeviceRows, GroupLevelsAddOneRowPerAncestorAndDirection) {
  // Virtual level 5 is in group 6, which is in group 7.
  const std::vector<std::vector<std::int32_t>> groupRows = {
      {6, 100, 5, 3, 1}, {6, 100, 5, 4, 1}, {6, 100, 5, 3, 2}, {6, 100, 5, 3, 9}};
  // Levels 6 and 7 are each other's parent, so the climb from 5 has to stop at a level it has
  // already visited or it would never end.
  const std::vector<std::vector<std::int32_t>> parents = {{5, 6}, {6, 7}, {7, 6}};
  std::vector<RtrPortDeviceRow> rows;
  // The first two rows differ only in their fourth value, 3 and 4, and still count as one: a row
  // is a repeat when device, level and direction agree, and the first one wins.
  AddGroupConnectionRows(groupRows, parents, rows);
  ASSERT_EQ(rows.size(), 4u);  // (100, 6) and (100, 7) per direction; the repeat and direction 9 add nothing
  EXPECT_EQ(rows[0].vlid, 6);
  EXPECT_EQ(rows[1].vlid, 7);
  EXPECT_EQ(rows[2].direction, 2);
}

// The rows are device, level, port and direction. Device 102 has direction 3, which an ordinary
// level does not accept, and device 103 has port 99 on a level of 4 ports. Both are logged, and
// the two good rows are entered all the same.
TEST(DeviceRows, AnInvalidConnectionIsLoggedAndSkipped) {
  RtrLvlConfig config = SmallLevel(1, 1, 4);
  config.devices = {{100, 5, 2, 1}, {101, 5, 3, 2}, {102, 5, 2, 3}, {103, 5, 99, 1}};
  LevelFixture f(config);
  LxDevIDAndVLID device{};
  EXPECT_TRUE(f.Level().GetInputPort(2)->GetDevice(device));
  EXPECT_EQ(device.lDevID, 100);
  std::int32_t id = 0, vlid = 0;
  EXPECT_TRUE(f.Level().GetOutputPort(3)->GetDevice(id, vlid));
  EXPECT_EQ(id, 101);
  const std::string log = f.LogText();
  EXPECT_NE(log.find("DevID = 102, VLID = 5, Port number = 2, Direction = 3"), std::string::npos);
  EXPECT_NE(log.find("DevID = 103"), std::string::npos);
}

}  // namespace
