// One level route: crosspoint notifications and query results, the take cycle (latch,
// completion, flip-flop, preset hold, semi-automatic fall-back), lock/protect request rules,
// take entries and the texts, on the demo site's local database (sources SRC01.. from 1, BLACK
// 32, destinations DST01.. from 33; levels VIDEO 1, AUD1 2, AUD2 3; users ADMIN 1, OPERATOR 2).
#include <gtest/gtest.h>

#include "RouteTestSite.h"

namespace lx::panel {
namespace {

// DST01 with its VIDEO level is the address of the route under test. Records for destination 34 or
// for AUD1 are used below as ones that must leave it alone.
constexpr std::int32_t kDst = 33;
constexpr std::int32_t kVideo = 1;
constexpr std::int32_t kAud1 = 2;
// Passed to the route's constructor as the panel's user. A lock held by this id is left out of the
// information messages, while one held by kOtherUser is reported under the name ADMIN.
constexpr std::int32_t kOwnUser = 2;
constexpr std::int32_t kOtherUser = 1;

// Tests here drive one route directly, with no panel around it: records, results and ticks are
// handed in by hand, so their order in a test is the order the route sees.
class SingleLevelRouteTest : public testing::RouteTestSite {
 protected:
  // A selected, available video level of DST01.
  std::unique_ptr<CSingleLevelRoute> MakeRoute(std::int32_t presetTimeout = 0) {
    // presetTimeout is counted in TimerTick calls: with 3, an unheld preset is gone after the
    // third tick. The default of 0 is for tests that do not look at the timeout.
    auto route = std::make_unique<CSingleLevelRoute>(Context(), kOwnUser, presetTimeout);
    route->SetLevelId(kVideo);
    route->SetPresetLevel(kVideo);
    // Device and level together form the address that notifications and query results are matched
    // against, so both have to be set before a test feeds any in.
    route->SetDestinationDevice(kDst);
    route->SetDestinationLevel(kVideo);
    route->SetAvailable(true);
    // Selection matters to the later checks: an unselected route adds no lock requests and builds
    // no information messages.
    route->SetSelected(true);
    return route;
  }
};

// Covers which statuses let a record replace the source. Offline and invalid statuses change the
// crosspoint status alone, although their records name source 2.
TEST_F(SingleLevelRouteTest, CrosspointNotificationsByStatus) {
  struct Case {
    const char* what;
    LxDevNotifyData record;
    LxDevIDAndVLID source;
    LxLockProtRel sourceState;
    LxStatus status;
  };
  // Before each case SRC01 video is on the level, locked by the other user.
  const Case cases[] = {
      {"a new source",
       Xpt(kDst, kVideo, 2, kVideo, sLxSuccess, {lprLxProtect, kOtherUser}),
       {2, kVideo},
       lprLxProtect,
       sLxSuccess},
      {"another destination", Xpt(34, kVideo, 2, kVideo, sLxSuccess), {1, kVideo}, lprLxLock, sLxSuccess},
      {"another level", Xpt(kDst, kAud1, 2, kAud1, sLxSuccess), {1, kVideo}, lprLxLock, sLxSuccess},
      {"router offline keeps the source and its lock",
       Xpt(kDst, kVideo, 2, kVideo, sLxRouterOffline),
       {1, kVideo},
       lprLxLock,
       sLxRouterOffline},
      {"invalid source keeps the source",
       Xpt(kDst, kVideo, 2, kVideo, sLxInvalidSrc),
       {1, kVideo},
       lprLxLock,
       sLxInvalidSrc},
      {"invalid destination keeps the source",
       Xpt(kDst, kVideo, 2, kVideo, sLxInvalidDst),
       {1, kVideo},
       lprLxLock,
       sLxInvalidDst},
      {"free source shows the destination itself",
       Xpt(kDst, kVideo, 2, kVideo, sLxFreeSrc),
       {kDst, kVideo},
       lprLxRelease,
       sLxFreeSrc},
      {"source LPR of another device",
       Lpr(dncLxSrcLPR, 5, kVideo, {lprLxRelease, 0}),
       {1, kVideo},
       lprLxLock,
       sLxSuccess},
  };
  // A new route for each case keeps a source or lock left by one row from deciding the next.
  for (const Case& c : cases) {
    auto route = MakeRoute();
    // Gives the level a source and a lock that differ from what the case records carry. A record
    // that is ignored therefore shows as SRC01, locked and successful.
    route->OnCrosspointNotify(Xpt(kDst, kVideo, 1, kVideo, sLxSuccess, {lprLxLock, kOtherUser}));
    route->OnCrosspointNotify(c.record);
    EXPECT_EQ(route->Source().lDevID, c.source.lDevID) << c.what;
    EXPECT_EQ(route->Source().lVLID, c.source.lVLID) << c.what;
    EXPECT_EQ(route->SourceLprState(), c.sourceState) << c.what;
    EXPECT_EQ(route->CrosspointStatus(), c.status) << c.what;
  }
}

// Source and preset share the same kind of lock record, so the device in the record decides which
// of the two states changes.
TEST_F(SingleLevelRouteTest, LockNotificationsReachTheirSubject) {
  auto route = MakeRoute();
  route->OnCrosspointNotify(Xpt(kDst, kVideo, 1, kVideo, sLxSuccess));
  // The preset is a different device from the source; with the same device on both, the next
  // checks could not tell which one a record had reached.
  route->SetPreset(3, kVideo);
  route->OnCrosspointNotify(Lpr(dncLxDstLPR, kDst, kVideo, {lprLxProtect, kOtherUser}));
  route->OnCrosspointNotify(Lpr(dncLxSrcLPR, 3, kVideo, {lprLxLock, kOtherUser}));
  EXPECT_EQ(route->DestLprState(), lprLxProtect);
  EXPECT_EQ(route->PresetLprState(), lprLxLock);
  // The lock on device 3 belongs to the preset and must not show on source 1, which stays released
  // until its own record comes.
  EXPECT_EQ(route->SourceLprState(), lprLxRelease);
  route->OnCrosspointNotify(Lpr(dncLxSrcLPR, 1, kVideo, {lprLxLock, kOtherUser}));
  EXPECT_EQ(route->SourceLprState(), lprLxLock);
}

// A take runs in two steps: a successful result latches the route, and the later crosspoint record
// with the preset device ends the latch and uses up the preset.
TEST_F(SingleLevelRouteTest, ATakeLatchesUntilThePresetDeviceArrivesOnAnyLevel) {
  auto route = MakeRoute();
  route->OnCrosspointNotify(Xpt(kDst, kVideo, 1, kVideo, sLxSuccess));
  route->SetPreset(3, kVideo);
  ASSERT_TRUE(route->CanTake());
  route->OnTakeResult(sLxSuccess);
  EXPECT_TRUE(route->IsLatched());
  route->OnCrosspointNotify(Xpt(kDst, kVideo, 3, kAud1, sLxSuccess));  // only the device is compared
  EXPECT_FALSE(route->IsLatched());
  // Completion clears the preset's device but leaves its level at VIDEO, even though the source
  // arrived on AUD1.
  EXPECT_EQ(route->Preset().lDevID, 0);
  EXPECT_EQ(route->Preset().lVLID, kVideo);
  // Both ends of the take are remembered: 3 as the device taken and 1 as the one it replaced. That
  // is how PresetPreviousSource can bring 1 back after the preset was cleared.
  EXPECT_EQ(route->LastTakenPreset().lDevID, 3);
  EXPECT_EQ(route->PreviousSource().lDevID, 1);
  route->PresetPreviousSource();
  EXPECT_EQ(route->Preset().lDevID, 1);
}

// Two options change what completion leaves in the preset. With 1 on the level and 3 taken,
// flip-flop leaves 1 and preset hold leaves 3, where a plain take leaves 0.
TEST_F(SingleLevelRouteTest, CompletedTakesWithFlipFlopAndPresetHold) {
  auto flipFlop = MakeRoute();
  flipFlop->SetFlipFlop(true);
  flipFlop->OnCrosspointNotify(Xpt(kDst, kVideo, 1, kVideo, sLxSuccess));
  flipFlop->SetPreset(3, kVideo);
  flipFlop->OnTakeResult(sLxSuccess);
  flipFlop->OnCrosspointNotify(Xpt(kDst, kVideo, 3, kVideo, sLxSuccess));
  EXPECT_EQ(flipFlop->Preset().lDevID, 1) << "the source before the take becomes the preset";

  auto held = MakeRoute();
  held->SetPresetHold(true);
  held->OnCrosspointNotify(Xpt(kDst, kVideo, 1, kVideo, sLxSuccess));
  held->SetPreset(3, kVideo);
  held->OnTakeResult(sLxSuccess);
  held->OnCrosspointNotify(Xpt(kDst, kVideo, 3, kVideo, sLxSuccess));
  // Holding the preset does not hold the latch: the arrival of device 3 still ends the take.
  EXPECT_FALSE(held->IsLatched());
  EXPECT_EQ(held->Preset().lDevID, 3);
}

// The error's lifetime is counted in TimerTick calls, not in clock time, so the test needs no
// waiting. The first tick keeps it and the second removes it, after which GetErrorText returns
// false.
TEST_F(SingleLevelRouteTest, TakeResultsShowTheErrorForTwoTicks) {
  auto route = MakeRoute();
  route->SetPreset(3, kVideo);
  route->OnTakeResult(sLxSourceInUse);
  std::string text;
  ASSERT_TRUE(route->GetErrorText(&text));
  EXPECT_EQ(text, "Source In Use");
  route->TimerTick();
  EXPECT_TRUE(route->HasError());
  route->TimerTick();
  EXPECT_FALSE(route->HasError());
  EXPECT_FALSE(route->GetErrorText(&text));
}

// A source-in-use result in semi-automatic mode still latches the route, unlike a plain refusal,
// and puts the take mode back to automatic.
TEST_F(SingleLevelRouteTest, SemiautomaticTakeInUseFallsBackAndTimesThePresetOut) {
  for (bool hold : {false, true}) {
    auto route = MakeRoute(3);
    route->SetPresetHold(hold);
    route->SetPreset(3, kVideo);
    route->SetTakeMode(tmLxSemiautomatic);
    route->OnTakeResult(sLxSourceInUse);
    EXPECT_TRUE(route->IsLatched());
    EXPECT_EQ(route->TakeMode(), tmLxAutomatic);
    // Three ticks use up the timeout given to MakeRoute. Preset 3 then becomes 0, unless preset
    // hold is on, in which case it outlives the timeout.
    for (int tick = 0; tick < 3; ++tick) route->TimerTick();
    EXPECT_EQ(route->Preset().lDevID, hold ? 3 : 0) << "preset hold " << hold;
  }
}

TEST_F(SingleLevelRouteTest, TakeEntriesGoInReverseListOrderWithTheMultichannelFlag) {
  // Pairs a preset status with the flag expected in the take entry: 1 for a point-to-point or
  // receive-only master, 2 for broadcast as master or slave, and 0 for a point-to-point slave or
  // an ordinary source.
  const std::pair<LxStatus, std::int8_t> flags[] = {{sLxSuccess, 0},
                                                    {sLxMCPortMasterPointToPoint, 1},
                                                    {sLxMCPortMasterReceiveOnly, 1},
                                                    {sLxMCPortMasterBroadcast, 2},
                                                    {sLxMCPortSlaveBroadcast, 2},
                                                    {sLxMCPortSlavePointToPoint, 0}};
  for (const auto& [status, flag] : flags) {
    auto route = MakeRoute();
    // The preset sits on AUD1 while the route is on VIDEO, so the entry shows that its source
    // level comes from the preset and its destination level from the route.
    route->SetPreset(4, kAud1);
    route->SetPresetStatus(status);
    TakeEntryList takes;
    route->AddTakeEntries(&takes);
    // An assertion that stops the test, because the lines below read the first entry.
    ASSERT_EQ(takes.size(), 1u);
    EXPECT_EQ(takes[0].lDstVLID, kVideo);
    EXPECT_EQ(takes[0].lSrcDevID, 4);
    EXPECT_EQ(takes[0].lSrcVLID, kAud1);
    EXPECT_EQ(takes[0].oTakeFlags.cMCRouterFlag, flag) << status;
  }
}

// In free-source mode the take mode stands in for the preset: CanTake is true and the preset name
// reads as free with no device set.
TEST_F(SingleLevelRouteTest, FreeSourceTakeNeedsNoPreset) {
  auto route = MakeRoute();
  route->SetTakeMode(tmLxFreeSrc);
  EXPECT_TRUE(route->CanTake());
  EXPECT_EQ(route->GetPresetNameText(), "Free    ");
  route->SetTakeMode(tmLxAutomatic);  // a free-source take mode stays until the preset is cleared
  EXPECT_EQ(route->TakeMode(), tmLxFreeSrc);
  // A successful result ends free-source mode, and the name goes back to eight blanks, the same
  // width as the padded word.
  route->OnTakeResult(sLxSuccess);
  EXPECT_EQ(route->TakeMode(), tmLxAutomatic);
  EXPECT_EQ(route->GetPresetNameText(), "        ");
}

// Which key press asks what of a destination in each lock state.
TEST_F(SingleLevelRouteTest, LockProtectRequestsFollowTheStateAndTheKey) {
  struct Case {
    LxLockProtRel state;
    LxLockProtRel operation;
    bool fromLockKey;
    bool sent;
  };
  // Releasing depends on the key: a lock gives way to the lock key, a protection to the other key.
  // The lock key can also turn a protection into a lock, but a lock cannot be turned into a
  // protection. A release sends nothing when the state is already released or is a path lock.
  const Case cases[] = {
      {lprLxLock, lprLxRelease, true, true},      {lprLxLock, lprLxRelease, false, false},
      {lprLxLock, lprLxForceRel, true, true},     {lprLxLock, lprLxProtect, true, false},
      {lprLxProtect, lprLxRelease, false, true},  {lprLxProtect, lprLxRelease, true, false},
      {lprLxProtect, lprLxLock, true, true},      {lprLxRelease, lprLxLock, true, true},
      {lprLxRelease, lprLxProtect, false, true},  {lprLxRelease, lprLxRelease, true, false},
      {lprLxPathLock, lprLxRelease, true, false},
  };
  for (const Case& c : cases) {
    auto route = MakeRoute();
    // The crosspoint record carries the state of the source and the next one that of the
    // destination. Both sides are given the same state, so one expected answer serves both request
    // calls.
    route->OnCrosspointNotify(Xpt(kDst, kVideo, 1, kVideo, sLxSuccess, {c.state, kOtherUser}));
    route->OnCrosspointNotify(Lpr(dncLxDstLPR, kDst, kVideo, {c.state, kOtherUser}));
    LprRequestList destination, source;
    EXPECT_EQ(route->AddDestLprRequest(&destination, c.operation, c.fromLockKey), c.sent)
        << c.state << " op " << c.operation << " lock key " << c.fromLockKey;
    EXPECT_EQ(route->AddSourceLprRequest(&source, c.operation, c.fromLockKey), c.sent);
    // The lists are indexed only when a request was expected, since a refused one leaves nothing
    // to read.
    if (c.sent) {
      EXPECT_EQ(destination[0].eDirection, ddLxDestination);
      EXPECT_EQ(source[0].lDevID, 1);
      EXPECT_EQ(source[0].eDirection, ddLxSource);
    }
  }
  // Locking a released destination with the lock key is sent in the table above, so the refusal
  // here comes from the missing selection.
  auto unselected = MakeRoute();
  unselected->SetSelected(false);
  LprRequestList none;
  EXPECT_FALSE(unselected->AddDestLprRequest(&none, lprLxLock, true));
  EXPECT_FALSE(unselected->AddPresetLprRequests(&none, lprLxRelease));
}

TEST_F(SingleLevelRouteTest, LockResultsSetTheStatesOfTheMatchingEntry) {
  auto route = MakeRoute();
  route->OnCrosspointNotify(Xpt(kDst, kVideo, 1, kVideo, sLxSuccess));
  // The request for another destination comes first, so the route has to find its own entry at
  // index 1 and not take the first status.
  const LprRequestList requests = {{34, kVideo, lprLxLock, ddLxDestination},
                                   {kDst, kVideo, lprLxLock, ddLxDestination}};
  // Statuses pair with requests by index: protected belongs to 34 and locked to DST01. A refusal
  // also tells the state, so the route ends up locked.
  route->ApplyLprResultsForDest(requests, {sLxDstProtected, sLxDstLocked});
  EXPECT_EQ(route->DestLprState(), lprLxLock);
  route->ApplyLprResultsForSource({{1, kVideo, lprLxProtect, ddLxSource}}, {sLxSourceProtected});
  EXPECT_EQ(route->SourceLprState(), lprLxProtect);
  // The single status answers the request for 34, and the one for DST01 has no answer, so the
  // earlier lock stays.
  route->ApplyLprResultsForDest(requests, {sLxSuccess});  // fewer statuses than requests: nothing read past them
  EXPECT_EQ(route->DestLprState(), lprLxLock);
}

TEST_F(SingleLevelRouteTest, NotificationRequestsCoverSourcePresetAndDestination) {
  auto route = MakeRoute();
  route->OnCrosspointNotify(Xpt(kDst, kVideo, 1, kVideo, sLxSuccess));
  // Source and preset are the same device here, so their two lock requests fall together into one
  // entry of the set. The destination keeps two entries because the criteria differ.
  route->SetPreset(1, kVideo);
  NotifyRequestSet requests;
  route->CollectNotifyRequests(&requests);
  EXPECT_EQ(requests, (NotifyRequestSet{{1, dncLxSrcLPR}, {kDst, dncLxDstLPR}, {kDst, dncLxXPT}}));
}

TEST_F(SingleLevelRouteTest, StatusWordsAndTheSourceNameFilter) {
  // The first three statuses replace the name with a word even though source 5 is known; success
  // shows the name itself.
  const std::pair<LxStatus, const char*> words[] = {{sLxFreeSrc, "FREE    "},
                                                    {sLxRouterOffline, "Offline "},
                                                    {sLxEmbedderBypassed, "EmbedOff"},
                                                    {sLxSuccess, "SRC05"}};
  for (const auto& [status, word] : words) {
    auto route = MakeRoute();
    // Puts source 5 on the level first, then the query result repeats it with the status under
    // test.
    route->OnCrosspointNotify(Xpt(kDst, kVideo, 5, kVideo, sLxSuccess));
    route->ApplyXptAndLprInfo({kDst, kVideo}, {5, kVideo, {lprLxRelease, 0}, status, {lprLxRelease, 0}});
    EXPECT_EQ(route->GetStatusText(), word) << status;
  }
  // The context holds pointers to these fixture members, so they are set before the filtered route
  // is built and used. Device 6 is listed and shown by name, while 5 is masked with eight
  // asterisks.
  m_filter = 1;
  m_devices = {6};
  auto filtered = MakeRoute();
  filtered->OnCrosspointNotify(Xpt(kDst, kVideo, 5, kVideo, sLxSuccess));
  EXPECT_EQ(filtered->GetStatusText(), "********");
  filtered->OnCrosspointNotify(Xpt(kDst, kVideo, 6, kVideo, sLxSuccess));
  EXPECT_EQ(filtered->GetStatusText(), "SRC06");
}

// Query results go through their own rules: an invalid source clears the source here, whereas a
// notification with that status keeps it.
TEST_F(SingleLevelRouteTest, QueryResultsWithoutASourceClearIt) {
  auto route = MakeRoute();
  route->OnCrosspointNotify(Xpt(kDst, kVideo, 5, kVideo, sLxSuccess));
  route->ApplyXptAndLprInfo({34, kVideo}, {7, kVideo, {}, sLxSuccess, {}});  // another destination
  EXPECT_EQ(route->Source().lDevID, 5);
  // Success over a tieline counts as a source like plain success, and the lock state in the result
  // goes to the destination.
  route->ApplyXptAndLprInfo({kDst, kVideo}, {7, kVideo, {lprLxLock, kOtherUser}, sLxTLSuccess, {}});
  EXPECT_EQ(route->Source().lDevID, 7);
  EXPECT_EQ(route->DestLprState(), lprLxLock);
  route->ApplyXptAndLprInfo({kDst, kVideo}, {7, kVideo, {}, sLxInvalidSrc, {}});
  EXPECT_EQ(route->Source().lDevID, 0);
}

TEST_F(SingleLevelRouteTest, InformationMessages) {
  auto route = MakeRoute();
  // The source comes from AUD1 onto VIDEO, and its status says that it was taken from a
  // disembedder. The first gives the "switched to" sentence, the second the closing sentence of
  // the destination text.
  route->OnCrosspointNotify(Xpt(kDst, kVideo, 5, kAud1, sLxSourceFromDisEmbedder, {lprLxProtect, kOtherUser}));
  route->OnCrosspointNotify(Lpr(dncLxDstLPR, kDst, kVideo, {lprLxLock, kOtherUser}));
  route->SetPreset(7, kAud1);
  route->BuildStatusMessage();
  // The sentences of one text follow each other without a space, and the expected strings have to
  // match that exactly.
  EXPECT_EQ(route->DestMessage(),
            "VIDEO on DST01 is locked by ADMIN.Src SRC05 on level AUD1 is routed from a ZRK disembedder.");
  EXPECT_EQ(route->SourceMessage(), "AUD1 on SRC05 is switched to VIDEO on DST01.AUD1 on SRC05 is protected by ADMIN.");
  EXPECT_EQ(route->PresetMessage(), "AUD1 on SRC07 is preset to VIDEO on DST01.");
  EXPECT_TRUE(route->HasInfoMessage());

  // The panel's own locks are not reported; an unknown holder is named so.
  route->OnCrosspointNotify(Lpr(dncLxDstLPR, kDst, kVideo, {lprLxLock, kOwnUser}));
  // User 99 is not among the site's users. With source and destination both on VIDEO and plain
  // success, the "switched to" sentence is gone and the path lock is all that remains.
  route->OnCrosspointNotify(Xpt(kDst, kVideo, 5, kVideo, sLxSuccess, {lprLxPathLock, 99}));
  route->BuildStatusMessage();
  EXPECT_EQ(route->DestMessage(), "");
  EXPECT_EQ(route->SourceMessage(), "The signal path for VIDEO on SRC05 is locked by Unknown User.");
  route->SetSelected(false);
  // The texts are built again after the selection changes; the path lock is still there, yet an
  // unselected level reports nothing.
  route->BuildStatusMessage();
  EXPECT_FALSE(route->HasInfoMessage());
}

}  // namespace
}  // namespace lx::panel
