// A take by device that meets an exception: the call ends there, and the take that met it and
// every take behind it answer a failure of their own while the result says partial success.
// Takes to many destination devices in one call: each entry reaches its own destination, each
// router's takes go in together while its queue is held, and a router's queue is let go before
// the next router's takes are queued (its thread need not wait for the rest of the call).
// The destinations sit on levels that stand in for the router model (one throws on one port).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "Model/RtrCmdQueue.h"
#include "Model/RtrCommand.h"
#include "Model/RtrPhysLvl.h"
#include "Model/testutils/FakeModelServices.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Server/LxRtrServerCO/Routers/RtrServerOperationsImpl.h"
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"

namespace {

constexpr std::int32_t kDstDevice = 40, kSrcDevice = 7, kUser = 3;

// A take's command answered once made (a take saved to disk), which nobody here executes.
class AnsweredWhenMade final : public CRtrCommand {
 public:
  AnsweredWhenMade() : CRtrCommand(nullptr, "Answered when made") {}
  LxStatus Execute(CRtrControlPt*) override { return sLxSuccess; }
  bool AnswersWhenMade() const override { return true; }
  void Describe(std::ostream&) const override {}
};

// Records the outputs it was asked to switch and throws on one of them.
class ThrowingLevel final : public CRtrPhysLvl {
 public:
  ThrowingLevel(std::optional<std::int32_t> throwOn, CRtrCmdQueue* queue)
      : CRtrPhysLvl(1, nullptr, nullptr, queue), m_throwOn(throwOn) {}

  LxStatus DevXPT(std::int32_t, std::int32_t dstDevId, const LxDevTakeData2&, std::int32_t, std::int32_t output) override {
    switched.push_back(output);
    devices.push_back(dstDevId);
    if (watched != nullptr) watchedHeld.push_back(watched->IsHeld());
    ownHeld.push_back(Queue() != nullptr && Queue()->IsHeld());
    if (output == m_throwOn) throw std::runtime_error("take");
    if (answersWhenMade) Queue()->AddCommand(std::make_unique<AnsweredWhenMade>());
    return sLxSuccess;
  }
  bool answersWhenMade = false;  // each take queues a command its caller waits for
  std::vector<std::int32_t> switched, devices;
  CRtrCmdQueue* watched = nullptr;  // another level's queue, whether held at each take
  std::vector<bool> watchedHeld;
  std::vector<bool> ownHeld;  // whether its own queue was held at each take

  void NotifyAll() override {}
  CRtrPortAdvIn* GetInputPort(std::int32_t) const override { return nullptr; }
  CRtrPortOut* GetOutputPort(std::int32_t) const override { return nullptr; }
  CRtrPortAdvIn* GetPhysicalInput(std::int32_t) const override { return nullptr; }
  void RegisterDevices(CDeviceLookup*) override {}
  LxStatus UpdateOutputXPT(std::int32_t, const LxOutputXPT&, bool) override { return sLxSuccess; }
  LxStatus UpdateOutputXPTAndLPR(std::int32_t, const LxOutputXPTAndLPR&, bool) override { return sLxSuccess; }
  LxStatus SetXPT(const LxDevIDAndVLID&, std::int32_t, std::int32_t, LxStatus, bool) override { return sLxSuccess; }
  LxStatus MakeXPTCommand(std::int32_t, std::int32_t, const LxDevTakeData2&, std::int32_t, std::int32_t) override {
    return sLxSuccess;
  }
  LxStatus MakeChopCommand(LxTakeMode, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
    return sLxSuccess;
  }
  LxStatus ReadXPTAndLPRChanges(CRtrControlPtMgr&) override { return sLxSuccess; }
  void ProtectAllOutputs() override {}

 protected:
  LxStatus CreatePorts(CRtrChangeSink*) override { return sLxSuccess; }
  void SetPortDevInfo(const std::vector<RtrPortDeviceRow>&) override {}

 private:
  std::optional<std::int32_t> m_throwOn;
};

struct ExceptionCase {
  const char* name;
  std::optional<std::int32_t> throwOn;  // output port (= the take's destination level here)
  std::vector<std::int32_t> dstLevels;  // one take each; level 9 is not the destination's
  LxStatus overall;
  std::vector<LxStatus> statuses;
  std::vector<std::int32_t> switched;
};

TEST(RtrServerTakeByDevice, AnExceptionEndsTheCallAndFailsTheTakeThatMetItAndEveryLaterOne) {
  const ExceptionCase cases[] = {
      {"no exception", std::nullopt, {1, 9, 3}, sLxPartialSuccess, {sLxSuccess, sLxInvalidDst, sLxSuccess}, {1, 3}},
      {"in the middle", 2, {1, 2, 3}, sLxPartialSuccess, {sLxSuccess, sLxUnknownSWError, sLxUnknownSWError}, {1, 2}},
      {"in the first", 1, {1, 2}, sLxPartialSuccess, {sLxUnknownSWError, sLxUnknownSWError}, {1}},
      {"in the last", 3, {1, 2, 3}, sLxPartialSuccess, {sLxSuccess, sLxSuccess, sLxUnknownSWError}, {1, 2, 3}},
      {"no takes", 1, {}, sLxSuccess, {}, {}},
  };
  for (const ExceptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    rtr_testing::FakeControllerState controller;
    CRtrServer server;
    CRtrServerRouters routers(&controller);
    CRtrServerOperationsImpl operations(server, routers);
    CRtrCmdQueue queue(nullptr, nullptr, nullptr);
    ThrowingLevel level(c.throwOn, &queue);
    for (std::int32_t port : {1, 2, 3}) server.DeviceLookup().AddDst({kDstDevice, port}, {&level, port});
    server.DeviceLookup().AddSrc({kSrcDevice, 1}, {&level, 5});

    std::vector<LxDevTakeDataWithRtrID2> takes;
    for (std::int32_t dstLevel : c.dstLevels) takes.push_back({1, {dstLevel, kSrcDevice, 1, tmLxAutomatic, {}}});
    std::vector<LxStatus> statuses{sLxSuccess, sLxSuccess, sLxSuccess, sLxSuccess};
    EXPECT_EQ(operations.TakeByMode(kUser, kDstDevice, takes, &statuses), c.overall);
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(level.switched, c.switched) << "no take is handed over after the exception";
    EXPECT_FALSE(queue.IsHeld()) << "the router's queue is released after the call";
  }
}

// A take waiting for its answer holds no lock of the routers: their tear-down goes on meanwhile,
// and the command it leaves unexecuted answers the take as failed.
TEST(RtrServerTakeByDevice, TheRoutersTearDownDoesNotWaitForATakesAnswer) {
  rtr_testing::FakeControllerState controller;
  CRtrServer server;
  CRtrServerRouters routers(&controller);
  CRtrServerOperationsImpl operations(server, routers);
  CRtrCmdQueue queue(nullptr, nullptr, nullptr);
  ThrowingLevel level(std::nullopt, &queue);
  level.answersWhenMade = true;
  server.DeviceLookup().AddDst({kDstDevice, 1}, {&level, 1});
  std::vector<LxStatus> statuses;
  auto take = std::async(std::launch::async, [&] {
    return operations.TakeByMode(kUser, kDstDevice, {{1, {1, kSrcDevice, 1, tmLxAutomatic, {}}}}, &statuses);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (queue.IsEmpty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(queue.GetCount(), 1);
  auto tearDown = std::async(std::launch::async, [&] { routers.Cleanup(); });
  const bool tornDown = tearDown.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
  queue.CancelAll();
  tearDown.wait();
  EXPECT_TRUE(tornDown) << "the tear-down waited for the take's answer";
  EXPECT_EQ(take.get(), sLxPartialSuccess);
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxFailed});
}

// Two routers: destination device kDstDevice on the first one's outputs 1 to `ports`, device
// kOtherDst on the second one's outputs 11 and on; the first router's level throws on `throwOn`.
struct TwoRouters {
  static constexpr std::int32_t kOtherDst = 41;
  TwoRouters(std::optional<std::int32_t> throwOn, std::int32_t ports) : first(throwOn, &firstQueue) {
    for (std::int32_t port = 1; port <= ports; ++port) {
      server.DeviceLookup().AddDst({kDstDevice, port}, {&first, port});
      server.DeviceLookup().AddDst({kOtherDst, port}, {&second, port + 10});
    }
  }
  static LxDstDevTakeDataWithRtrID Take(std::int32_t dst, std::int32_t level) {
    return LxDstDevTakeDataWithRtrID{dst, {1, {level, kSrcDevice, 1, tmLxAutomatic, {}}}};
  }

  rtr_testing::FakeControllerState controller;
  CRtrServer server;
  CRtrServerRouters routers{&controller};
  CRtrServerOperationsImpl operations{server, routers};
  CRtrCmdQueue firstQueue{nullptr, nullptr, nullptr}, secondQueue{nullptr, nullptr, nullptr};
  ThrowingLevel first;
  ThrowingLevel second{std::nullopt, &secondQueue};
};

TEST(RtrServerTakeForDsts, EveryEntryReachesItsOwnDestinationInOneBatchOfEachQueue) {
  TwoRouters site(std::nullopt, 2);
  site.second.watched = &site.firstQueue;
  site.server.DeviceLookup().AddSrc({kSrcDevice, 1}, {&site.first, 5});
  const auto take = &TwoRouters::Take;
  const std::int32_t other = TwoRouters::kOtherDst;
  std::vector<LxStatus> statuses;
  EXPECT_EQ(site.operations.TakeForDsts(kUser, {take(kDstDevice, 1), take(other, 1), take(other, 9), take(kDstDevice, 2)},
                                        &statuses),
            sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxSuccess, sLxInvalidDst, sLxSuccess}));
  EXPECT_EQ(site.first.switched, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(site.first.devices, (std::vector<std::int32_t>{kDstDevice, kDstDevice}));
  EXPECT_EQ(site.second.switched, std::vector<std::int32_t>{11});
  EXPECT_EQ(site.second.devices, std::vector<std::int32_t>{other});
  EXPECT_EQ(site.first.ownHeld, (std::vector<bool>{true, true})) << "a router's takes are queued while it is held";
  EXPECT_EQ(site.second.ownHeld, std::vector<bool>{true});
  EXPECT_EQ(site.second.watchedHeld, std::vector<bool>{false}) << "the first router starts before the second's takes are in";
  EXPECT_FALSE(site.firstQueue.IsHeld());
  EXPECT_FALSE(site.secondQueue.IsHeld());
}

// The routers' takes go in router by router: an exception on one router's take fails it and every
// take not yet handed over, of this router or of those after it, whatever their place in the
// call; a take already handed over and an unknown destination answer what happened to them.
TEST(RtrServerTakeForDsts, AnExceptionFailsEveryTakeNotYetHandedOver) {
  TwoRouters site(2, 3);
  const auto take = &TwoRouters::Take;
  const std::int32_t other = TwoRouters::kOtherDst;
  std::vector<LxStatus> statuses;
  EXPECT_EQ(site.operations.TakeForDsts(
                kUser, {take(kDstDevice, 1), take(other, 1), take(kDstDevice, 2), take(kDstDevice, 3), take(other, 9)},
                &statuses),
            sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxUnknownSWError, sLxUnknownSWError, sLxUnknownSWError,
                                             sLxInvalidDst}));
  EXPECT_EQ(site.first.switched, (std::vector<std::int32_t>{1, 2}));
  EXPECT_TRUE(site.second.switched.empty()) << "nothing is handed over after the exception";
  EXPECT_FALSE(site.firstQueue.IsHeld());
  EXPECT_FALSE(site.secondQueue.IsHeld());
}

}  // namespace
