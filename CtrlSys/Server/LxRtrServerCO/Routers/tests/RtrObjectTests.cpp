// The LxRtr object a router makes for itself: what it reports of a running router on fake
// plug-ins, the reads of a level by its number, and that it answers 82 once detached.
#include <gtest/gtest.h>

#include "Model/RtrControlPt.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPolling.h"
#include "Model/testutils/FakeModelServices.h"
#include "Model/testutils/FakeRtrPlugin.h"
#include "Server/LxRtrServerCO/Routers/RtrObject.h"

namespace {

using rtr_testing::FakeRouterHardware;

constexpr std::int32_t kRouterId = 52;
// The level's ID and its number differ on purpose: the router finds a level by 520, the object's
// reads take 1, so a mix-up of the two fails a test.
constexpr std::int32_t kLevelId = 520;
constexpr std::int32_t kLevelNumber = 1;
constexpr std::int32_t kOutputs = 16;

// Runs a real control point and router on the fake plug-in, with the object under test attached to
// that router. A failed assertion in SetUp still leads to TearDown, which is why the pointers are
// checked there.
class RouterObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rtr_testing::RegisterFakeRtrPlugin(CLSID_LxRtrProtocolLxEthernetImpl);
    // The fake hardware is looked up by router ID, so it is dropped before it is fetched: a take
    // made by an earlier test, such as input 7 on output 3, must not show here.
    FakeRouterHardware::Forget(kRouterId);
    hw = FakeRouterHardware::For(kRouterId);
    hw->pollMs = 200;
    // Keyed by the level's number, not its ID; outputs 1 to 16 all start on input 1.
    for (std::int32_t output = 1; output <= kOutputs; ++output) hw->crosspoints[{kLevelNumber, output}] = 1;
    cp = std::make_unique<CRtrControlPt>(kRouterId, "E1,10.0.0.9", "router", lxrpLxep, &cpLog);
    ASSERT_EQ(cp->Initialize(llmLxErrors), sLxSuccess);
    router = MakeRtrForControlPoint(*cp, kRouterId, nullptr, &controller);
    router->SetPrimaryControlPoint(cp.get());
    ASSERT_EQ(router->InitializeFromConfig("Studio A", {{kLevelId, rtr_testing::SmallLevel(kRouterId, kLevelNumber, kOutputs)}},
                                           &sink, nullptr, nullptr),
              sLxSuccess);
    // Online, and every output read once (until then an output's status is unknown).
    ASSERT_TRUE(sink.WaitFor([&](const LxRtrNotifyData3&) { return router->InitialSweepDone(); }, 5000) ||
                router->InitialSweepDone());
    object = MakeComObject<CRtrObjectImpl>(*router);
  }
  // The object lets go of the router before the router shuts down. A test may have detached it
  // already, so Detach has to bear a second call, and the router may be gone.
  void TearDown() override {
    if (object) object->Detach();
    if (router) router->Shutdown();
  }

  // Members are destroyed in reverse order: the object and router go before the control point,
  // sink and controller state the router was given pointers to, and the control point before its
  // log.
  CLogFileManager2 cpLog;
  rtr_testing::FakeControllerState controller;
  rtr_testing::FakePortChangeSink sink;
  std::shared_ptr<FakeRouterHardware> hw;
  std::unique_ptr<CRtrControlPt> cp;
  std::unique_ptr<CRtr> router;
  ComPtr<CRtrObjectImpl> object;
};

TEST_F(RouterObjectTest, ReportsTheRoutersConfigurationLevelsAndStatus) {
  LxRtrCfgInfo2 config{};
  LxBoolean primaryHost = lxbFalse;
  // Starts as a failure, so the success expected below must have been written by the call; the
  // HRESULT is S_OK even when the status reports an error.
  LxStatus status = sLxFailed;
  ASSERT_EQ(object->GetRtrCfgInfo(&config, &primaryHost, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(config.lRtrID, kRouterId);
  EXPECT_EQ(config.tbsRtrName, "Studio A");
  EXPECT_EQ(config.eRedundant, lxbTrue);
  EXPECT_EQ(config.lNumCtlPts, 1);
  EXPECT_EQ(config.eProtocol, lxrpLxep);

  std::int32_t id = 0;
  std::string name;
  IUnknown *primary = nullptr, *secondary = nullptr;
  // Both flags start at the opposite of what is expected, so neither check passes on a value left
  // untouched.
  LxBoolean primaryActive = lxbFalse, secondaryActive = lxbTrue;
  ASSERT_EQ(object->GetRtrInfo(&id, &name, &primary, &primaryActive, &secondary, &secondaryActive, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(id, kRouterId);
  EXPECT_EQ(name, "Studio A");
  ASSERT_NE(primary, nullptr);
  // The pointer comes back with a reference that the caller owns; without this release the control
  // point's object would be left with one too many.
  primary->Release();
  EXPECT_EQ(primaryActive, lxbTrue);
  EXPECT_EQ(secondary, nullptr);
  EXPECT_EQ(secondaryActive, lxbFalse);

  std::int32_t count = 0;
  std::vector<LxPhysLvlInfo3> levels;
  std::vector<std::string> names;
  ASSERT_EQ(object->GetAllPhysLvlInfo(&count, &levels, &names, &status), S_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(levels[0].lLvlID, kLevelId);
  EXPECT_EQ(names.size(), 1u);

  LxRtrStatusEx statusEx{};
  LxErrSeverity severity = nesLxCritical;
  std::string description = "untouched";
  LxRtrObjStatus primaryStatus{}, secondaryStatus{};
  ASSERT_EQ(object->GetRtrStatusEx(&statusEx, &severity, &description, &primaryHost, &primaryStatus, &secondaryStatus,
                                   &status),
            S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(statusEx.lRtrID, kRouterId);
  EXPECT_EQ(statusEx.eRtrOnline, lxbTrue);
  EXPECT_EQ(statusEx.lNumCtlPts, 1);
  EXPECT_EQ(statusEx.peActvOnPriCtlPt, lxbTrue);
  EXPECT_EQ(primaryStatus.eIsOnline, lxbTrue);
  // Severity and text are checked only while the router is active. Then the "untouched" text must
  // have been replaced by an empty one.
  if (router->State().IsActive()) {
    EXPECT_EQ(severity, nesLxNoError);
    EXPECT_EQ(description, "");
  }
}

TEST_F(RouterObjectTest, ReadsALevelByItsNumberAndRefusesAnUnknownNumber) {
  CRtrPhysLvl& level = *router->GetPhysLvlByID(kLevelId);
  ASSERT_EQ(level.DevXPT(1, 0, LxDevTakeData2{}, 7, 3), sLxSuccess);
  // The take's success alone does not show that the model has the new crosspoint, so the read
  // waits until the change to input 7 on output 3 is announced.
  ASSERT_TRUE(sink.WaitFor(
      [](const LxRtrNotifyData3& r) { return r.eCriteria == rncLxOutputXPT && r.lOutput == 3 && r.lInput == 7; }, 3000));
  std::vector<LxOutputXPTAndLPR2> outputs;
  LxStatus status = sLxFailed;
  // Starts at output 2 and asks for three, so index 1 is output 3, the one just taken.
  ASSERT_EQ(object->GetOutputXPTsAndLPRs(kLevelNumber, 2, 3, &outputs, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_EQ(outputs[1].lInput, 7);
  EXPECT_EQ(outputs[1].eOutputStatus, sLxSuccess);

  std::vector<LxLPRInfo> inputs;
  ASSERT_EQ(object->GetInputLPRs(kLevelNumber, 1, 4, &inputs, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(inputs.size(), 4u);
  EXPECT_EQ(inputs[0].oLPR.eState, lprLxRelease);

  // The reading stops after the first output that is not there, which reports its status.
  ASSERT_EQ(object->GetOutputXPTsAndLPRs(kLevelNumber, kOutputs - 2, 6, &outputs, &status), S_OK);
  // Six outputs are asked for from 14 on: 14, 15 and 16 are there and 17 is not, which makes four
  // entries; 18 and 19 get none.
  EXPECT_EQ(status, sLxInvalidRouterPort);
  ASSERT_EQ(outputs.size(), 4u);
  EXPECT_EQ(outputs.back().eOutputStatus, sLxInvalidRouterPort);

  EXPECT_EQ(object->GetOutputXPTsAndLPRs(kLevelNumber + 5, 1, 1, &outputs, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidLevel);
  // The vector still held the four entries of the read before, so an unknown level must also clear
  // it.
  EXPECT_TRUE(outputs.empty());
  EXPECT_EQ(object->GetInputLPRs(kLevelNumber + 5, 1, 1, &inputs, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidLevel);
}

TEST_F(RouterObjectTest, ConfirmsOnlyItsOwnRouterAndAnswersNotInitializedOnceDetached) {
  LxStatus status = sLxFailed;
  // On an attached object this only compares the ID with its router's: 52 is confirmed, 53
  // refused.
  ASSERT_EQ(object->Initialize(kRouterId, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(object->Initialize(kRouterId + 1, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidRouter);

  object->Detach();
  std::int32_t id = -1;
  ASSERT_EQ(object->GetRtrID(&id, &status), S_OK);
  EXPECT_EQ(status, sLxNotInitialized);
  // A detached object also resets its outputs: the -1 set above has to become 0.
  EXPECT_EQ(id, 0);
  LxRtrCfgInfo2 config{};
  LxBoolean primaryHost = lxbFalse;
  ASSERT_EQ(object->GetRtrCfgInfo(&config, &primaryHost, &status), S_OK);
  EXPECT_EQ(status, sLxNotInitialized);
  LxComponentData data{};
  ASSERT_EQ(object->GetComponentData(&data, &status), S_OK);
  // The health state, too, tells a client that the object has no router any more.
  EXPECT_EQ(data.eHealthState, chsLxUninitialized);
}

// A client may hold the object after its router is deleted: nothing of the router, its log
// included, is reached then.
TEST_F(RouterObjectTest, AnObjectThatOutlivesItsRouterReachesNothingOfIt) {
  std::string file;
  LxLocalLogMode mode = llmLxNone;
  std::int32_t size = -1;
  LxStatus status = sLxFailed;
  ASSERT_EQ(object->GetLocalLogInfo(&file, &mode, &size, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  // The name is read while attached, so the empty name after the detach proves that the old one
  // was cleared.
  EXPECT_EQ(file, router->Log().GetFileName());
  // Detach comes before the router is deleted, since the object was made on a reference to it; the
  // fixture's ComPtr keeps the object itself alive for the calls below.
  object->Detach();
  router->Shutdown();
  router.reset();
  ASSERT_EQ(object->GetLocalLogInfo(&file, &mode, &size, &status), S_OK);
  EXPECT_EQ(status, sLxNotInitialized);
  EXPECT_TRUE(file.empty());
  ASSERT_EQ(object->SetLocalLogMode(llmLxVerboseDebug, &status), S_OK);
  EXPECT_EQ(status, sLxNotInitialized);
  ASSERT_EQ(object->FlushLocalLogFileBuffer(&status), S_OK);
  EXPECT_EQ(status, sLxNotInitialized);
}

}  // namespace
