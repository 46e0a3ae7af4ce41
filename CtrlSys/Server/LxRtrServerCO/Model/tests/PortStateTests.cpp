// What ports keep and tell: crosspoints and their previous one, logical sources, fed outputs,
// and the records a change hands to the notification registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "Model/testutils/ControlFixture.h"

namespace {

using rtr_testing::ControlFixture;
using rtr_testing::SmallLevel;

// The other ports carry no device, so an output fed from input 3, for example, shows source device
// 0.
RtrLvlConfig LevelWithDevices() {
  RtrLvlConfig config = SmallLevel(1, 1, 8);
  config.devices = {{100, 5, 2, 1}, {200, 5, 4, 2}};  // source device 100 on input 2, destination 200 on output 4
  return config;
}

TEST(PortState, TheFirstCrosspointOfAnUnknownOutputIsItsOwnPrevious) {
  ControlFixture f(LevelWithDevices());
  // Output 4 had no source before, so this crosspoint is also stored as its previous one and
  // device 100 shows up there at once.
  f.Level().SetXPT({0, 0}, 2, 4, sLxSuccess, true);
  LxDevDstXPTInfo previous{};
  f.Level().GetDstXPTInfo(4, true, previous);
  EXPECT_EQ(previous.lSrcDevID, 100);
  EXPECT_EQ(previous.eDstStatus, sLxSuccess);
  // Now the two differ: previous keeps device 100 from input 2, while current shows 0 because
  // input 3 has no device.
  f.Level().SetXPT({0, 0}, 3, 4, sLxSuccess, true);
  f.Level().GetDstXPTInfo(4, true, previous);
  EXPECT_EQ(previous.lSrcDevID, 100);
  LxDevDstXPTInfo current{};
  f.Level().GetDstXPTInfo(4, false, current);
  EXPECT_EQ(current.lSrcDevID, 0);
  // Output 99 lies beyond the level's 8 ports; the error comes back in the status field of the
  // filled structure.
  f.Level().GetDstXPTInfo(99, false, current);
  EXPECT_EQ(current.eDstStatus, sLxInvalidDst);
}

TEST(PortState, AReportWithoutSourceShowsAnUnknownStatus) {
  ControlFixture f(LevelWithDevices());
  // Input 0 means no source. The reported sLxInvalidSrc is not kept as it is, and the source port
  // becomes null, so callers must check that pointer before using it.
  f.Level().UpdateOutputXPT(1, {0, sLxInvalidSrc}, false);
  EXPECT_EQ(f.Level().GetOutputPort(1)->StoredStatus(), sLxUnknownPortStatus);
  EXPECT_EQ(f.Level().GetOutputPort(1)->GetSourcePort(), nullptr);
}

TEST(PortState, OutputsShowTheLogicalSourceOfTheirInputOnceItIsSet) {
  ControlFixture f(LevelWithDevices());
  f.Level().SetXPT({0, 0}, 2, 4, sLxSuccess, true);
  // A second output on the same input shows that a logical source reaches all outputs the input
  // feeds, not just one.
  f.Level().SetXPT({0, 0}, 2, 5, sLxSuccess, true);
  std::vector<std::int32_t> fed;
  LxLPR lpr{};
  ASSERT_EQ(f.Level().GetOutputsForInput(2, fed, lpr), sLxSuccess);
  EXPECT_EQ(fed.size(), 2u);
  // A logical source that is one of the input's own devices is ignored.
  ASSERT_EQ(f.Level().SetLogicalSrc({101, 2, sLxTLSuccess, {100, 5}, {0, 0}}), sLxSuccess);
  // The outputs are checked after the queue has run, since a successful SetLogicalSrc may still
  // leave work waiting there.
  f.RunQueue();
  EXPECT_EQ(f.Level().GetOutputPort(4)->GetSourceDevice().lDevID, 100);
  // Device 300 is not on input 2, so this one counts: outputs 4 and 5 take over both the device
  // and the status given with it. Port 9 is the logical input read back below.
  ASSERT_EQ(f.Level().SetLogicalSrc({101, 2, sLxTLSuccess, {300, 6}, {102, 9}}), sLxSuccess);
  f.RunQueue();
  for (std::int32_t output : {4, 5}) {
    EXPECT_EQ(f.Level().GetOutputPort(output)->GetSourceDevice().lDevID, 300);
    EXPECT_EQ(f.Level().GetOutputPort(output)->StoredStatus(), sLxTLSuccess);
  }
  LxGetLogicalSrcData3 logical{};
  ASSERT_EQ(f.Level().GetLogicalSrc(2, logical), sLxSuccess);
  EXPECT_EQ(logical.oLogicalInput.lPort, 9);
  EXPECT_EQ(f.Level().SetLogicalSrc({101, 99, sLxSuccess, {300, 6}, {0, 0}}), sLxInvalidSrc);
}

TEST(PortState, ACrosspointChangeTellsTheRouterPortAndEveryDeviceOfTheOutput) {
  ControlFixture f(LevelWithDevices());
  f.Fixture().Sink().Clear();
  f.Level().SetXPT({0, 0}, 2, 4, sLxSuccess, true);
  const auto routerRecords = f.Fixture().Sink().RouterRecords();
  // The input's side of the change: input 2 is told that it gained output 4. Records are searched
  // by their criteria, so the test does not depend on their order.
  const auto added = std::find_if(routerRecords.begin(), routerRecords.end(), [](const LxRtrNotifyData3& r) {
    return r.eCriteria == rncLxInputXPT && r.eProperty == rnpLxOutputAdded;
  });
  ASSERT_NE(added, routerRecords.end());
  EXPECT_EQ(added->lInput, 2);
  EXPECT_EQ(added->lOutput, 4);
  const auto xpt = std::find_if(routerRecords.begin(), routerRecords.end(),
                                [](const LxRtrNotifyData3& r) { return r.eCriteria == rncLxOutputXPT; });
  ASSERT_NE(xpt, routerRecords.end());
  EXPECT_EQ(xpt->lPhysLvlID, 101);
  EXPECT_EQ(xpt->oSrc.lDevID, 100);
  const auto devices = f.Fixture().Sink().DeviceRecords();
  // Device 200 on output 4 is the one device told. Source device 100 gets no record of its own but
  // is named in this one.
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].oNotifyRequest.lDevID, 200);
  EXPECT_EQ(devices[0].oNotifyRequest.eCriteria, dncLxXPT);
  EXPECT_EQ(devices[0].lSrcDevID, 100);
  // A standby router tells nothing.
  f.Fixture().Sink().Clear();
  f.State().SetActive(false);
  f.Level().SetXPT({0, 0}, 3, 4, sLxSuccess, true);
  EXPECT_TRUE(f.Fixture().Sink().RouterRecords().empty());
}

TEST(PortState, ATakeOnOneRouterDoesNotWaitForAnotherRoutersPorts) {
  ControlFixture busy(SmallLevel(1, 1, 8));
  ControlFixture other(SmallLevel(2, 1, 8));
  std::promise<void> locked, release;
  std::shared_future<void> released = release.get_future().share();
  // A long operation on the first router's ports.
  std::thread holder([&] {
    std::lock_guard guard(busy.Level().Info().PortLock());
    locked.set_value();
    released.wait();
  });
  // The take must start after the lock is held, or it could finish early and prove nothing.
  locked.get_future().wait();
  auto take = std::async(std::launch::async, [&] {
    // DevXPT only queues the take from input 3 to output 2; RunQueue carries it out on this
    // thread. A refusal to queue is returned in place of the run's result.
    const LxStatus queued = other.Level().DevXPT(1, 0, LxDevTakeData2{}, 3, 2);
    return queued != sLxSuccess ? queued : other.RunQueue();
  });
  // The outcome is kept and checked after the join. A fatal assertion here would leave the holder
  // waiting and destroy a joinable thread, which ends the process.
  const bool done = take.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  release.set_value();
  holder.join();
  EXPECT_TRUE(done) << "the take waited for the other router's port lock";
  EXPECT_EQ(take.get(), sLxSuccess);
  EXPECT_EQ(other.Level().GetOutputPort(2)->GetSourcePort()->GetPort(), 3);
}

// A port tells its change under the port lock from the role's check to the record: the router
// goes standby only between two ports' tellings, so no change is dropped after the port found the
// router active (and so not kept back for its next activation).
TEST(PortState, TheRouterGoesStandbyOnlyBetweenThePortsTellings) {
  ControlFixture f(LevelWithDevices());
  std::promise<void> locked, release;
  std::shared_future<void> released = release.get_future().share();
  std::thread telling([&] {
    // Stands in for a port in the middle of telling its change.
    std::lock_guard guard(f.Level().Info().PortLock());
    locked.set_value();
    released.wait();
  });
  locked.get_future().wait();
  auto standby = std::async(std::launch::async, [&] { f.State().SetActive(false); });
  // A timeout is the wanted result: SetActive is still waiting for the port lock after 300 ms.
  const bool waited = standby.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout;
  // Read while the lock is still held, to show that the role itself has not changed yet, not
  // merely that the call has not returned.
  const bool activeMeanwhile = f.State().IsActive();
  release.set_value();
  telling.join();
  standby.wait();
  EXPECT_TRUE(waited) << "the role changed under a port telling its change";
  EXPECT_TRUE(activeMeanwhile);
  EXPECT_FALSE(f.State().IsActive());
}

TEST(PortState, ARedirectOnOneThreadSendsItsRecordsToItsOwnSinkAlone) {
  ControlFixture f(LevelWithDevices());
  f.Level().SetXPT({0, 0}, 2, 4, sLxSuccess, true);
  // Marks where the level's sink stood, so that later records can be told apart from those of the
  // setup.
  const std::size_t before = f.Fixture().Sink().RouterRecords().size();
  rtr_testing::FakePortChangeSink own;
  {
    CRtrSinkRedirect redirect(own);
    // Tells the current state again without any change, so output 4 on input 2 must turn up in the
    // redirected sink.
    f.Level().NotifyAll();
    // Another thread's records still reach the level's sink.
    std::thread([&] { f.Level().SetXPT({0, 0}, 3, 5, sLxSuccess, true); }).join();
  }
  const auto mine = own.RouterRecords();
  EXPECT_TRUE(std::any_of(mine.begin(), mine.end(), [](const LxRtrNotifyData3& r) {
    return r.eCriteria == rncLxOutputXPT && r.lOutput == 4 && r.lInput == 2;
  }));
  const auto level = f.Fixture().Sink().RouterRecords();
  ASSERT_GT(level.size(), before);
  // Records past the mark must all concern output 5, switched by the other thread. One for output
  // 4 would mean that NotifyAll had leaked past the redirect.
  for (std::size_t i = before; i < level.size(); ++i) EXPECT_EQ(level[i].lOutput, 5) << "record " << i;
  f.Level().NotifyAll();
  EXPECT_EQ(own.RouterRecords().size(), mine.size()) << "the redirect ended with its scope";
}

}  // namespace
