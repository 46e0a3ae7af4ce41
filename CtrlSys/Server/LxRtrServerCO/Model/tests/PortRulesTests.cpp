// The lock/protect and switch rules as the ports apply them.
#include <gtest/gtest.h>

#include "Model/testutils/LevelFixture.h"

namespace {

using rtr_testing::LevelFixture;
using rtr_testing::SmallLevel;

// The two ids differ and are non-zero, because user 0 is the owner that a released port stores.
constexpr std::int32_t kOwner = 10;
constexpr std::int32_t kOther = 20;

// One row holds the request, the state the port is already in, and four expected answers: input
// and output, asked by the holder and by another user. Inputs and outputs need separate columns
// because the same refusal has a source code on one side and a destination code on the other.
struct ChangeCase {
  LxLockProtRel requested;
  LxLockProtRel current;
  LxStatus sameIn, sameOut, otherIn, otherOut;
};

// Who may lock, protect or release a port, by its current state.
const ChangeCase kChangeCases[] = {
    {lprLxLock, lprLxLock, sLxSuccess, sLxSuccess, sLxNotOwnerOfLockProtect, sLxNotOwnerOfLockProtect},
    {lprLxLock, lprLxPathLock, sLxSourceLocked, sLxDstLocked, sLxNotOwnerOfLockProtect, sLxNotOwnerOfLockProtect},
    {lprLxLock, lprLxProtect, sLxSuccess, sLxSuccess, sLxNotOwnerOfLockProtect, sLxNotOwnerOfLockProtect},
    {lprLxLock, lprLxPathProtect, sLxSourceProtected, sLxDstProtected, sLxNotOwnerOfLockProtect, sLxNotOwnerOfLockProtect},
    {lprLxLock, lprLxRelease, sLxSuccess, sLxSuccess, sLxSuccess, sLxSuccess},
    {lprLxProtect, lprLxLock, sLxSourceLocked, sLxDstLocked, sLxNotOwnerOfLockProtect, sLxNotOwnerOfLockProtect},
    {lprLxProtect, lprLxProtect, sLxSuccess, sLxSuccess, sLxNotOwnerOfLockProtect, sLxNotOwnerOfLockProtect},
    {lprLxProtect, lprLxPathProtect, sLxSourceProtected, sLxDstProtected, sLxNotOwnerOfLockProtect, sLxNotOwnerOfLockProtect},
    {lprLxRelease, lprLxLock, sLxSuccess, sLxSuccess, sLxNotOwnerOfLockProtect, sLxNotOwnerOfLockProtect},
    {lprLxRelease, lprLxPathLock, sLxSourceLocked, sLxDstLocked, sLxNotOwnerOfLockProtect, sLxNotOwnerOfLockProtect},
    {lprLxRelease, lprLxRelease, sLxSuccess, sLxSuccess, sLxSuccess, sLxSuccess},
    {lprLxForceRel, lprLxLock, sLxSuccess, sLxSuccess, sLxSuccess, sLxSuccess},
    {lprLxForceRel, lprLxProtect, sLxSuccess, sLxSuccess, sLxSuccess, sLxSuccess},
    {lprLxForceRel, lprLxPathLock, sLxSourceLocked, sLxDstLocked, sLxSourceLocked, sLxDstLocked},
    {lprLxForceRel, lprLxPathProtect, sLxSourceProtected, sLxDstProtected, sLxSourceProtected, sLxDstProtected},
};

// Rows share two ports but not state, since both are set anew before the checks. For protect
// requested on a lock held by 10, user 10 gets sLxSourceLocked on the input and sLxDstLocked on
// the output, while user 20 gets sLxNotOwnerOfLockProtect on both. The reverse, a lock requested
// over one's own protect, succeeds.
TEST(PortRules, LockProtectChangesFollowOwnerAndState) {
  LevelFixture f(SmallLevel(1, 1, 4));
  CRtrPortAdvIn& in = *f.Level().GetInputPort(1);
  CRtrPortOut& out = *f.Level().GetOutputPort(1);
  for (const ChangeCase& c : kChangeCases) {
    SCOPED_TRACE(::testing::Message() << "requested " << c.requested << " current " << c.current);
    // The state is stored directly, not requested, so path states can be set up here although a
    // request for one is refused.
    in.SetLPR({c.current, kOwner}, 0);
    out.SetLPR({c.current, kOwner}, 0);
    // A released state has no owner, so "same user" is user 0 there.
    const std::int32_t same = c.current == lprLxRelease ? 0 : kOwner;
    EXPECT_EQ(in.OkToChangeInputLPR(same, c.requested), c.sameIn);
    EXPECT_EQ(out.OkToChangeOutputLPR(same, c.requested), c.sameOut);
    EXPECT_EQ(in.OkToChangeInputLPR(kOther, c.requested), c.otherIn);
    EXPECT_EQ(out.OkToChangeOutputLPR(kOther, c.requested), c.otherOut);
  }
}

// These requests have no rows in kChangeCases because the kind of request settles the answer:
// input and output give the same status, with no source or destination variant.
TEST(PortRules, PathRequestsAreNotConfiguredWithoutConsultingTheTables) {
  LevelFixture f(SmallLevel(1, 1, 4));
  for (LxLockProtRel path : {lprLxPathLock, lprLxPathProtect}) {
    EXPECT_EQ(f.Level().GetInputPort(1)->OkToChangeInputLPR(kOwner, path), sLxFeatureNotConfigured);
    EXPECT_EQ(f.Level().GetOutputPort(1)->OkToChangeOutputLPR(kOwner, path), sLxFeatureNotConfigured);
  }
}

struct SwitchCase {
  LxLockProtRel current;
  LxStatus sameIn, sameOut, otherIn, otherOut;
};

// A lock stops everyone, its owner too; a protect stops all but its owner.
const SwitchCase kSwitchCases[] = {
    {lprLxLock, sLxSourceLocked, sLxDstLocked, sLxSourceLocked, sLxDstLocked},
    {lprLxPathLock, sLxSourceLocked, sLxDstLocked, sLxSourceLocked, sLxDstLocked},
    {lprLxProtect, sLxSuccess, sLxSuccess, sLxSourceProtected, sLxDstProtected},
    {lprLxPathProtect, sLxSuccess, sLxSuccess, sLxSourceProtected, sLxDstProtected},
    {lprLxRelease, sLxSuccess, sLxSuccess, sLxSuccess, sLxSuccess},
};

// Unlike a lock change, a refused switch names the state and not the missing ownership: under a
// protect held by 10, user 20 gets sLxSourceProtected or sLxDstProtected.
TEST(PortRules, SwitchingFollowsLockAndProtect) {
  LevelFixture f(SmallLevel(1, 1, 4));
  CRtrPortAdvIn& in = *f.Level().GetInputPort(2);
  CRtrPortOut& out = *f.Level().GetOutputPort(2);
  for (const SwitchCase& c : kSwitchCases) {
    SCOPED_TRACE(::testing::Message() << "current " << c.current);
    in.SetLPR({c.current, kOwner}, 0);
    out.SetLPR({c.current, kOwner}, 0);
    const std::int32_t same = c.current == lprLxRelease ? 0 : kOwner;
    EXPECT_EQ(in.OkToSwitch(tmLxAutomatic, same), c.sameIn);
    // An output is also told which input is wanted, because a locked output may still accept the
    // source it already has. No crosspoint is set here, so that exception stays out of the table.
    EXPECT_EQ(out.OkToSwitch(tmLxAutomatic, same, 1), c.sameOut);
    EXPECT_EQ(in.OkToSwitch(tmLxAutomatic, kOther), c.otherIn);
    EXPECT_EQ(out.OkToSwitch(tmLxAutomatic, kOther, 1), c.otherOut);
  }
}

TEST(PortRules, RetakingTheCurrentSourceOfALockedOutputSucceedsOnlyWhenTheRouterInputIsKnown) {
  LevelFixture f(SmallLevel(1, 1, 4));
  CRtrPortOut& out = *f.Level().GetOutputPort(3);
  f.Level().SetXPT({0, 0}, 2, 3, sLxSuccess, true);
  // The lock belongs to 20 and the asker is 10, so a success below cannot come from owning the
  // lock.
  out.SetLPR({lprLxLock, kOther}, 0);
  EXPECT_EQ(out.OkToSwitch(tmLxAutomatic, kOwner, 2), sLxDstLocked);
  // The model's own crosspoint from input 2 was not enough above; the input reported by the router
  // must be known as well. Input 1 is still refused afterwards, as it would change the source.
  out.SetActualInputFromRouter(2);
  EXPECT_EQ(out.OkToSwitch(tmLxAutomatic, kOwner, 2), sLxSuccess);
  EXPECT_EQ(out.OkToSwitch(tmLxAutomatic, kOwner, 1), sLxDstLocked);
}

// Each failure is undone before the next is set up, except the last, so that an earlier one cannot
// hide the status under test. The port is asked every time, though the cause lies in the port, its
// level or the router.
TEST(PortRules, ReadinessFailuresPassThrough) {
  LevelFixture f(SmallLevel(1, 1, 4));
  CRtrPortOut& out = *f.Level().GetOutputPort(1);
  out.SetValid(false);
  EXPECT_EQ(out.OkToSwitch(tmLxAutomatic, kOwner, 1), sLxInvalidRouterPort);
  out.SetValid(true);
  f.Level().SetValid(false);
  EXPECT_EQ(out.OkToChangeOutputLPR(kOwner, lprLxLock), sLxInvalidLevel);
  f.Level().SetValid(true);
  f.State().SetOnline(false, lxrpVirtual);
  EXPECT_EQ(f.Level().GetInputPort(1)->OkToSwitch(tmLxAutomatic, kOwner), sLxRouterOffline);
  // Filled with a lock and user 5 beforehand, so the checks below prove that GetLPR overwrites it
  // with a released state even when it fails.
  LxLPR lpr{lprLxLock, 5};
  EXPECT_EQ(out.GetLPR(lpr), sLxRouterOffline);
  EXPECT_EQ(lpr.eState, lprLxRelease);
  EXPECT_EQ(lpr.lUserID, 0);
}

TEST(PortRules, ForceReleaseStoresNoOwnerAndLogsBothUsers) {
  LevelFixture f(SmallLevel(1, 1, 4));
  CRtrPortOut& out = *f.Level().GetOutputPort(4);
  out.SetLPR({lprLxLock, kOwner}, 0);
  // Drops the records of the setup, so that the single record counted below belongs to the force
  // release.
  f.Sink().Clear();
  ASSERT_EQ(f.Level().MakeLPRCommand(kOther, lprLxForceRel, ddLxDestination, 4), sLxSuccess);
  EXPECT_NE(f.LogText().find("force released by UserID = 20, held by UserID = 10"), std::string::npos);
  EXPECT_EQ(out.StoredLPR().eState, lprLxRelease);
  EXPECT_EQ(out.StoredLPR().lUserID, 0);
  EXPECT_EQ(f.Sink().RouterRecords().size(), 1u);
  // The stored user is 0 and the compared one 99, yet they match: the user does not count between
  // two released states.
  EXPECT_TRUE(out.IsSameLPR({lprLxRelease, 99}));
}

}  // namespace
