// The destination route on the demo site: destinations 33 to 60 have the three levels of level
// set 1 (VIDEO 1, AUD1 2, AUD2 3 at slots 0 to 2), 61 to 64 only VIDEO of level set 2; sources
// 1 to 32 have the three levels, BLACK (32) is every level's free source.
#include <gtest/gtest.h>

#include "RouteTestSite.h"
#include "SingleDstRoute.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kDst = 33;
constexpr std::int32_t kOtherDst = 34;
constexpr std::int32_t kVideoOnlyDst = 61;
constexpr std::int32_t kBlack = 32;
enum : std::int32_t { kVideo = 1, kAud1 = 2, kAud2 = 3 };

class SingleDstRouteTest : public testing::RouteTestSite {
 protected:
  std::unique_ptr<CSingleDstRoute> MakeRoute(std::int32_t destination = kDst) {
    auto route = std::make_unique<CSingleDstRoute>(Context(), 2, 0);
    if (destination != 0) route->SetDestinationDevice(destination);
    return route;
  }

  static std::vector<std::int32_t> PresetDevices(const CSingleDstRoute& route) {
    std::vector<std::int32_t> devices;
    for (std::int32_t slot = 0; slot < route.GetSlotCount(); ++slot)
      devices.push_back(route.GetPresetDeviceAtSlot(slot));
    return devices;
  }

  static LxDevNotifyData Xpt(std::int32_t level, std::int32_t source, LxStatus status = sLxSuccess) {
    return RouteTestSite::Xpt(kDst, level, source, level, status);
  }
};

TEST_F(SingleDstRouteTest, ADestinationBuildsItsLevelsAllSelected) {
  auto route = MakeRoute();
  EXPECT_EQ(route->DestinationDevice(), kDst);
  EXPECT_EQ(route->DestinationLevelCount(), 3);
  EXPECT_EQ(route->GetSlotCount(), 3);
  EXPECT_EQ(route->CountSelectedLevels(), 3);
  EXPECT_FALSE(route->IsBreakaway());
  EXPECT_EQ(route->FirstAvailableLevel(), kVideo);
  EXPECT_EQ(route->GetDestLevelAtSlot(1), kAud1);
  EXPECT_EQ(*route->GetFirstDestName(), "DST01");
  EXPECT_EQ(MakeRoute(0)->GetSlotCount(), 0);
  EXPECT_EQ(route->GetDestLprStateAtSlot(7), lprLxRelease);  // absent slot: no lock
}

TEST_F(SingleDstRouteTest, PresetsSurviveADestinationOfTheSameLevelSetOnly) {
  auto route = MakeRoute();
  route->SetPresetDevice(5, false);
  EXPECT_EQ(PresetDevices(*route), (std::vector<std::int32_t>{5, 5, 5}));
  route->SetDestinationDevice(kOtherDst);
  EXPECT_EQ(PresetDevices(*route), (std::vector<std::int32_t>{5, 5, 5}));
  EXPECT_EQ(route->FindLevelAtSlot(0)->Destination().lDevID, kOtherDst);
  route->SetDestinationDevice(kVideoOnlyDst);
  EXPECT_EQ(PresetDevices(*route), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(route->DestinationLevelCount(), 1);
}

TEST_F(SingleDstRouteTest, ManualLevelSelectionLeavesNewLevelsUnselected) {
  auto route = MakeRoute(0);
  route->EnableManualLevelSelect();
  route->SetDestinationDevice(kDst);
  EXPECT_TRUE(route->IsLevelAvailable(kAud1));
  EXPECT_EQ(route->CountSelectedLevels(), 0);
  route->SelectLevel(kAud1);
  EXPECT_TRUE(route->IsLevelSelectedAtSlot(1));
  EXPECT_EQ(route->GetFirstSelectedSlot(), 1);
}

TEST_F(SingleDstRouteTest, BreakawayPresetsTouchOnlyTheSelectedLevels) {
  auto route = MakeRoute();
  route->SetPresetDevice(5, false);
  route->DeselectLevel(kAud2);
  ASSERT_TRUE(route->IsBreakaway());
  route->SetPresetDevice(6, false);  // in breakaway the unselected level keeps its preset
  EXPECT_EQ(PresetDevices(*route), (std::vector<std::int32_t>{6, 6, 5}));
  route->SetPresetDevice(0, false);  // no device: only the selected levels' presets go
  EXPECT_EQ(PresetDevices(*route), (std::vector<std::int32_t>{0, 0, 5}));
  route->SelectAllLevels();
  route->SetPresetDevice(7, false);  // no breakaway: every preset starts afresh
  EXPECT_EQ(PresetDevices(*route), (std::vector<std::int32_t>{7, 7, 7}));
}

TEST_F(SingleDstRouteTest, PresetMappingNeedsALevelThePresetDeviceHas) {
  auto route = MakeRoute();
  route->AddPresetMapping(5, kAud2, kAud1);
  EXPECT_EQ(route->GetPresetDeviceAtSlot(1), 5);
  EXPECT_EQ(route->GetPresetLevelAtSlot(1), kAud2);
  route->ClearAllPresets();
  route->AddPresetMapping(kOtherDst, kAud2, kAud1);  // a destination has no source levels
  EXPECT_EQ(route->GetPresetDeviceAtSlot(1), 0);
  EXPECT_EQ(route->GetPresetLevelAtSlot(1), kAud2);
  route->ResetPresetLevels();
  EXPECT_EQ(route->GetPresetLevelAtSlot(1), kAud1);
}

TEST_F(SingleDstRouteTest, FreeSourcesBecomeThePresets) {
  auto route = MakeRoute();
  route->DeselectLevel(kVideo);
  route->PresetFreeSources(false);
  EXPECT_EQ(PresetDevices(*route), (std::vector<std::int32_t>{0, kBlack, kBlack}));
  route->PresetFreeSources(true);
  EXPECT_EQ(PresetDevices(*route), (std::vector<std::int32_t>{kBlack, kBlack, kBlack}));
}

TEST_F(SingleDstRouteTest, PreviousCrosspointsByStatus) {
  auto route = MakeRoute();
  const std::vector<LxDevIDAndVLID> destinations = {{kDst, kVideo}, {kDst, kAud1}, {kDst, kAud2}};
  bool slave = false;
  route->SetPresetDevice(9, false);
  route->ApplyPreviousXpt(
      &slave, destinations,
      {{4, kVideo, sLxTLSuccess}, {4, kAud1, sLxMCPortSlavePointToPoint}, {4, kAud2, sLxRouterOffline}}, false);
  EXPECT_EQ(PresetDevices(*route), (std::vector<std::int32_t>{4, 4, 0}));
  EXPECT_EQ(route->FindLevelById(kAud1)->PresetStatus(), sLxMCPortSlavePointToPoint);
  EXPECT_TRUE(slave);
  route->ApplyPreviousXpt(&slave, {{kDst, kVideo}}, {{0, 0, sLxFreeSrc}}, false);
  EXPECT_EQ(route->FindLevelById(kVideo)->TakeMode(), tmLxFreeSrc);
  EXPECT_EQ(route->GetPresetNameAtSlot(0), "Free    ");
}

// A take's statuses come one per take entry; a level fed from several source levels made
// several entries, and every entry left unanswered is a failure.
TEST_F(SingleDstRouteTest, TakeResultsGoToTheLevelsThatMadeTheEntries) {
  auto route = MakeRoute();
  route->SetPresetDevice(5, false);
  route->AddPresetMapping(5, kAud2, kAud2);
  TakeEntryList takes;
  route->AddTakeEntries(&takes);
  ASSERT_EQ(takes.size(), 3u);
  EXPECT_EQ(takes[1].lDstVLID, kAud1);
  route->ApplyTakeResults({sLxSuccess, sLxSourceInUse});
  EXPECT_EQ(route->FindLevelById(kVideo)->ErrorNumber(), sLxSuccess);
  EXPECT_EQ(route->FindLevelById(kAud1)->ErrorNumber(), sLxSourceInUse);
  EXPECT_EQ(route->FindLevelById(kAud2)->ErrorNumber(), sLxFailed);
  std::vector<std::string> errors;
  EXPECT_TRUE(route->GetErrorMessages(&errors));
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(SingleDstRouteTest, LockKeyTogglesByTheSelectedLevelsStates) {
  struct Case {
    std::vector<LxLockProtRel> states;  // of the three levels, all selected
    LxLockProtRel asked;
    bool result;
    LxLockProtRel operation;
  };
  const Case cases[] = {
      {{lprLxRelease, lprLxRelease, lprLxRelease}, lprLxLock, true, lprLxLock},
      {{lprLxLock, lprLxRelease, lprLxRelease}, lprLxLock, true, lprLxRelease},
      {{lprLxProtect, lprLxProtect, lprLxProtect}, lprLxLock, true, lprLxLock},
      {{lprLxProtect, lprLxRelease, lprLxRelease}, lprLxProtect, true, lprLxRelease},
      {{lprLxLock, lprLxLock, lprLxLock}, lprLxProtect, false, lprLxProtect},
      {{lprLxLock, lprLxLock, lprLxLock}, lprLxRelease, true, lprLxRelease},
  };
  for (const Case& c : cases) {
    auto route = MakeRoute();
    std::vector<LxDevIDAndVLID> pairs = {{kDst, kVideo}, {kDst, kAud1}, {kDst, kAud2}};
    std::vector<LxLPR> lprs;
    for (LxLockProtRel state : c.states) lprs.push_back({state, 1});
    route->ApplyDestLpr(pairs, lprs);
    LxLockProtRel operation = c.asked;
    EXPECT_EQ(route->GetDestLprState(&operation), c.result) << c.asked;
    EXPECT_EQ(operation, c.operation) << c.asked;
  }
}

TEST_F(SingleDstRouteTest, NotificationsReachTheirLevels) {
  auto route = MakeRoute();
  route->SetPresetDevice(9, false);
  route->OnDevNotify({Xpt(kAud1, 4), Xpt(kAud2, 0, sLxFreeSrc)});
  EXPECT_EQ(route->GetSourceDevice(kAud1), 4);
  EXPECT_EQ(route->GetSourceDevice(kVideo), 0);
  EXPECT_EQ(route->GetStatusTextAtSlot(2), "FREE    ");
  LxDevNotifyData lock{};
  lock.oNotifyRequest = {9, dncLxSrcLPR};
  lock.lSrcVLID = kAud1;
  lock.oLPR = {lprLxLock, 1};
  route->OnDevNotify({lock});  // the preset source of AUD1 was locked
  EXPECT_EQ(route->GetPresetLprStateAtSlot(1), lprLxLock);
  EXPECT_FALSE(route->ArePresetsUnlocked());
  NotifyRequestSet requests;
  route->CollectNotifyRequests(&requests);
  // The level on its free source shows the destination itself as its source.
  EXPECT_EQ(requests,
            (NotifyRequestSet{
                {4, dncLxSrcLPR}, {9, dncLxSrcLPR}, {kDst, dncLxSrcLPR}, {kDst, dncLxDstLPR}, {kDst, dncLxXPT}}));
}

// The levels take different sources when one carries a device other than the current level's
// (VIDEO's, at the first slot); a level without a source, 0 or no device at all, is no other
// source, also when the current level has none.
TEST_F(SingleDstRouteTest, MixedSourcesCountOnlyLevelsThatCarryADevice) {
  struct Case {
    std::int32_t video, aud1, aud2;
    bool mixed;
  };
  const Case cases[] = {{5, 5, 5, false}, {5, 6, 5, true},   {5, 0, 0, false}, {0, 5, 5, true},
                        {0, 0, 0, false}, {5, -1, 5, false}, {0, -1, 0, false}};
  for (const Case& c : cases) {
    auto route = MakeRoute();
    route->OnDevNotify({Xpt(kVideo, c.video), Xpt(kAud1, c.aud1), Xpt(kAud2, c.aud2)});
    EXPECT_EQ(route->HasMixedSources(), c.mixed) << c.video << " " << c.aud1 << " " << c.aud2;
  }
}

}  // namespace
}  // namespace lx::panel
