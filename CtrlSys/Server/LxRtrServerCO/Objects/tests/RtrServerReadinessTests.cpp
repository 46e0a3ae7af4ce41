// The router server object's readiness and initialisation attempts, and the server class's
// entry points around them, with an in-process start-up and operations standing in for the
// router model.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "Server/LxRtrServerCO/Objects/LxRtrImpl.h"
#include "Server/LxRtrServerCO/Objects/LxRtrServerImpl.h"

namespace {

// Operations with fixed answers. The takes by device answer partial success and an invalid
// destination for each item, which no readiness refusal gives, so a case can tell that a request
// reached the operations.
class FakeOperations : public CRtrServerOperations {
 public:
  LxStatus NotifyAll() override { return sLxSuccess; }
  LxStatus NotifyAllForSingleRtr(std::int32_t) override { return sLxSuccess; }
  LxStatus GetActiveRtrs(std::vector<std::int32_t>* ids) override {
    *ids = {3, 5};
    return sLxSuccess;
  }
  LxStatus TakeByMode(std::int32_t, std::int32_t, const std::vector<LxDevTakeDataWithRtrID2>& takes,
                      std::vector<LxStatus>* statuses) override {
    // Thrown before the statuses are written, so any item status the caller sees afterwards was
    // filled in by the entry point.
    if (throwOnTake) throw std::runtime_error("take");
    statuses->assign(takes.size(), sLxInvalidDst);
    return sLxPartialSuccess;
  }
  LxStatus TakeForDsts(std::int32_t, const std::vector<LxDstDevTakeDataWithRtrID>& takes,
                       std::vector<LxStatus>* statuses) override {
    if (throwOnTake) throw std::runtime_error("take");
    statuses->assign(takes.size(), sLxInvalidDst);
    return sLxPartialSuccess;
  }
  LxStatus TakeByLevel(std::int32_t, const std::vector<LxRtrTakeData2>& takes, std::vector<LxStatus>* s) override {
    // Runs on the requesting thread before anything is answered, so a hook that blocks keeps the
    // whole take in progress.
    if (duringTakeByLevel) duringTakeByLevel();
    s->assign(takes.size(), sLxSuccess);
    return sLxSuccess;
  }
  // Succeeds without touching the item statuses, which shows what the entry point reports for
  // items left unanswered.
  LxStatus SetDevLPR(std::int32_t, const std::vector<LxSetDevLPRWithRtrID>&, std::vector<LxStatus>*) override { return sLxSuccess; }
  LxStatus SetLPRByLevel(std::int32_t, const std::vector<LxRtrLPRSetData>&, std::vector<LxStatus>* s) override {
    *s = lprAnswers;
    // The answers are copied whatever the number of requests, so a case sets as many in lprAnswers
    // as it sends items.
    return sLxSuccess;
  }
  LxStatus GetDevLPRInfo(const std::vector<LxDevLPRRequestWithRtrID>&, std::vector<LxLPRInfo>*) override { return sLxSuccess; }
  LxStatus GetPhysLPRInfo(const std::vector<LxRtrLPRRequest>&, std::vector<LxLPRInfo>*) override { return sLxSuccess; }
  LxStatus GetXPTInfo(bool previous, const std::vector<LxDevIDAndVLIDWithRtrID>&, std::vector<LxDevDstXPTInfo>*) override {
    // Kept so that a case can see which of the two source queries the entry point asked for.
    lastPrevious = previous;
    return sLxSuccess;
  }
  LxStatus GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLIDWithRtrID>&, std::vector<LxDevDstXPTAndLPRInfo>*) override {
    return sLxSuccess;
  }
  LxStatus GetXPTForOutputs(const std::vector<LxRtrPort2>&, std::vector<LxOutputXPT>*) override { return sLxSuccess; }
  LxStatus GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>&, std::vector<LxOutputXPTExtendedInfo2>*) override {
    return sLxSuccess;
  }
  LxStatus GetXPTsAndLPRForInput(const LxRtrPort2&, std::vector<std::int32_t>*, LxLPR*) override { return sLxSuccess; }
  LxStatus SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>&, std::vector<LxStatus>*) override { return sLxSuccess; }
  LxStatus GetLogicalSrcForInputs(const std::vector<LxRtrPort2>&, std::vector<LxGetLogicalSrcData3>*) override {
    return sLxSuccess;
  }
  void BindVirtualRouterToPhysical(std::int32_t, std::int32_t) override {}
  std::vector<ComPtr<ILxComponent3Itf>> GetComponents() override { return {}; }
  ComPtr<ILxRtr4Itf> FindRouterObject(std::int32_t) override { return nullptr; }

  bool throwOnTake = false;
  bool lastPrevious = false;
  std::vector<LxStatus> lprAnswers;
  std::function<void()> duringTakeByLevel;
};

// What the start-ups of one case saw, and the operations they hand out.
struct StartupRecord {
  int starts = 0;
  int pendingNotices = 0;
  int cleanups = 0;
  // Lives in the record and not in the start-up, because the server owns and destroys the start-up
  // while it holds a pointer to these operations.
  FakeOperations ops;
};

// Start-up that builds nothing: it counts its calls in the record and answers the status it was
// made with. The record must outlive the server that owns the start-up, so the cases declare it
// before the server.
class FakeStartup : public CRtrServerStartup {
 public:
  FakeStartup(LxStatus answer, StartupRecord& record) : m_answer(answer), m_record(record) {}
  LxStatus Start(CRtrServer&, IUnknown*, CRtrServerOperations** operations) override {
    // Counted before the answer, so failed starts are included.
    ++m_record.starts;
    *operations = &m_record.ops;
    // The operations are handed out even with a failure status; Initialize looks at the status as
    // well and keeps the pointer only on success.
    return m_answer;
  }
  void ShutdownPending() override { ++m_record.pendingNotices; }
  void Cleanup() override { ++m_record.cleanups; }
  void ReloadDeviceLookup(CDeviceLookup&, CLogFileManager2*) override {}

 private:
  LxStatus m_answer;
  StartupRecord& m_record;
};

TEST(RtrServerReadiness, WithoutAStartUpTheServerStaysUninitialisedAndAnswers82) {
  CRtrServer server;
  EXPECT_EQ(server.CheckReady(), sLxNotInitialized);
  // The refusal comes from the missing start-up and not from the attempts, of which 999 are left
  // afterwards.
  EXPECT_EQ(server.Initialize(nullptr), sLxConfigError);
  EXPECT_EQ(server.CheckReady(), sLxNotInitialized);
  // The notice returns at the initialised check and leaves the health uninitialised.
  server.ShutdownPending();
  EXPECT_EQ(server.CheckReady(), sLxNotInitialized) << "never initialised";
}

TEST(RtrServerReadiness, ReadyAfterTheStartUpShuttingDownAfterShutdownPending) {
  StartupRecord record;
  CRtrServer server;
  server.SetStartup(std::make_unique<FakeStartup>(sLxSuccess, record));
  EXPECT_EQ(server.Initialize(nullptr), sLxSuccess);
  EXPECT_EQ(server.CheckReady(), sLxSuccess);
  // Answered from the initialised flag, before the health and the attempts are looked at.
  EXPECT_EQ(server.Initialize(nullptr), sLxSuccess);
  EXPECT_EQ(record.starts, 1) << "a second Initialize does nothing";
  server.ShutdownPending();
  EXPECT_EQ(server.CheckReady(), sLxShuttingDown);
  server.Cleanup();
  // The health has gone from pending to shutting down, and CheckReady gives the same status for
  // both.
  EXPECT_EQ(server.CheckReady(), sLxShuttingDown);
}

// A pending shut-down told before the server was initialised tells nobody and keeps nothing
// from starting; told twice, the second does nothing.
TEST(RtrServerReadiness, ShutdownPendingActsOnlyOnceAndOnlyOnAnInitialisedServer) {
  StartupRecord record;
  CRtrServer server;
  server.SetStartup(std::make_unique<FakeStartup>(sLxSuccess, record));
  server.ShutdownPending();
  EXPECT_EQ(record.pendingNotices, 0);
  EXPECT_EQ(server.GetHealth(), chsLxUninitialized);
  // Would answer shutting down if the early notice had changed the health state.
  ASSERT_EQ(server.Initialize(nullptr), sLxSuccess);
  EXPECT_EQ(server.CheckReady(), sLxSuccess);
  server.ShutdownPending();
  // Finds the health already pending, so its exchange fails and the start-up is not told again.
  server.ShutdownPending();
  EXPECT_EQ(record.pendingNotices, 1);
  EXPECT_EQ(server.CheckReady(), sLxShuttingDown);
  server.Cleanup();
}

// A shut-down and the program's end may both reach the clean-up: only the first tears down, so
// that the routers' states are saved once and nothing is stopped twice.
TEST(RtrServerReadiness, TheCleanUpTearsDownOnce) {
  StartupRecord record;
  CRtrServer server;
  server.SetStartup(std::make_unique<FakeStartup>(sLxSuccess, record));
  ASSERT_EQ(server.Initialize(nullptr), sLxSuccess);
  // Called straight from the ready state: a clean-up needs no pending notice before it.
  EXPECT_TRUE(server.Cleanup());
  EXPECT_FALSE(server.Cleanup());
  EXPECT_EQ(record.cleanups, 1);
  EXPECT_EQ(server.CheckReady(), sLxShuttingDown);
}

TEST(RtrServerReadiness, AFailingStartUpIsTriedAgainUntilTheAttemptsAreUsedUp) {
  StartupRecord record;
  CRtrServer server;
  server.SetStartup(std::make_unique<FakeStartup>(sLxConfigError, record));
  // Each failed start leaves the server uninitialised and takes one attempt, so the 1000 rounds
  // bring the counter from 1000 to 0.
  for (int i = 0; i < CRtrServer::kInitializationAttempts; ++i) ASSERT_EQ(server.Initialize(nullptr), sLxConfigError);
  EXPECT_EQ(record.starts, CRtrServer::kInitializationAttempts);
  EXPECT_FALSE(server.HasAttemptsLeft());
  // The status is the same as that of a failed start, so only the unchanged count of starts shows
  // that the start-up was not reached.
  EXPECT_EQ(server.Initialize(nullptr), sLxConfigError);
  EXPECT_EQ(record.starts, CRtrServer::kInitializationAttempts) << "no attempt is left";
}

// The server class on the process's router server, fresh for each case.
class LxRtrServerImplReadiness : public ::testing::Test {
 protected:
  // Also drops whatever state an earlier case left in the process's server, such as a used-up
  // attempt or a shut-down.
  void SetUp() override { ResetRtrServerForTest(); }
  void TearDown() override {
    // The order matters: the slow thread is joined first, since it runs inside the hook and the
    // server. Only then may the hook be cleared and the server replaced, which requires that no
    // thread is in it. The reset also destroys the start-up that refers to m_record before the
    // fixture goes.
    ReleaseSlowTake();
    m_record.ops.duringTakeByLevel = nullptr;
    ResetRtrServerForTest();
  }

  // The server object, initialised on the fake start-up.
  ComPtr<CLxRtrServerImpl> Initialized() {
    auto object = MakeComObject<CLxRtrServerImpl>();
    // Installed in the process's server, which is the one the object works on, and before
    // Initialize, which would otherwise answer a configuration error.
    GetRtrServer().SetStartup(std::make_unique<FakeStartup>(sLxSuccess, m_record));
    // Starts as a failure so that a status the call never wrote cannot pass as success.
    LxStatus status = sLxFailed;
    EXPECT_EQ(object->Initialize(nullptr, 0, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
    return object;
  }
  // Starts a take by level on a thread of its own that stays in its work until the case ends;
  // true once it is there.
  bool StartSlowTake(const ComPtr<CLxRtrServerImpl>& object) {
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto inside = std::make_shared<std::promise<void>>();
    std::future<void> entered = inside->get_future();
    // A promise gives out its future once, so a case can start one slow take only; a second call
    // would throw.
    std::shared_future<void> released = m_release.get_future().share();
    m_record.ops.duringTakeByLevel = [inside, released] {
      // Can be set once, so a second take by level while this hook is installed would throw here.
      inside->set_value();
      released.wait();
    };
    // The object is captured by value, so the thread holds its own reference for as long as the
    // take runs.
    m_slow = std::thread([object] {
      std::vector<LxStatus> statuses;
      LxStatus status = sLxFailed;
      // The vector of LxRtrTakeData2 picks the overload that ends in the fake's TakeByLevel, where
      // the hook waits.
      object->TakeByMode(1, std::vector<LxRtrTakeData2>{{}}, &statuses, &status);
    });
    // Bounded, so a take that never reaches the operations fails the case instead of hanging it.
    return entered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
  void ReleaseSlowTake() {
    // Lets a case release the take itself and TearDown call this again: after the join the thread
    // is no longer joinable, and a second set_value would throw.
    if (!m_slow.joinable()) return;
    m_release.set_value();
    m_slow.join();
  }

  StartupRecord m_record;
  std::promise<void> m_release;
  // Must be joined before the fixture is destroyed, as destroying a joinable std::thread ends the
  // process; TearDown sees to it.
  std::thread m_slow;
};

// Takes one server object through its states in order: not initialised, ready, operations that
// throw, shutting down. Each part relies on the state the part before it left.
TEST_F(LxRtrServerImplReadiness, EntryPointsAnswerTheReadinessThenDoTheWork) {
  auto object = MakeComObject<CLxRtrServerImpl>();
  std::vector<LxStatus> statuses;
  LxStatus status = sLxSuccess;
  EXPECT_EQ(object->TakeByMode(1, 33, {{}}, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxNotInitialized);
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxNotInitialized}) << "every item answers the refusal";
  EXPECT_EQ(object->TakeByModeForDsts(1, {{33, {}}, {34, {}}}, &statuses, &status), S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxNotInitialized, sLxNotInitialized}));
  // Filled with successes beforehand, so a refusal that left the vector alone would look like two
  // changes made.
  statuses = {sLxSuccess, sLxSuccess};
  EXPECT_EQ(object->SetLPR(1, {{}, {}}, &statuses, &status), S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxNotInitialized, sLxNotInitialized})) << "what the caller left is overwritten";
  // A null output is a failed call and not a status, since there is nowhere to put the item
  // answers.
  EXPECT_EQ(object->TakeByMode(1, 33, {{}}, nullptr, &status), E_POINTER);
  // Not supported in any state: the answer is not the readiness refusal, although the server is
  // still uninitialised.
  EXPECT_EQ(object->GoStandby(&status), S_OK);
  EXPECT_EQ(status, sLxFeatureNotSupported);
  ILxComponent3Itf* peer = nullptr;
  EXPECT_EQ(object->GetPeerComponent(&peer, &status), E_NOTIMPL);

  // The same object that refused so far is initialised now, so the earlier refusals have left
  // nothing behind that blocks it.
  GetRtrServer().SetStartup(std::make_unique<FakeStartup>(sLxSuccess, m_record));
  EXPECT_EQ(object->Initialize(nullptr, 0, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(object->TakeByMode(1, 33, {{}, {}}, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxInvalidDst, sLxInvalidDst}));
  // Three destinations give three statuses: the vector is sized by this request and not by the two
  // items of the one before.
  EXPECT_EQ(object->TakeByModeForDsts(1, {{33, {}}, {34, {}}, {35, {}}}, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxPartialSuccess);
  EXPECT_EQ(statuses, std::vector<LxStatus>(3, sLxInvalidDst));
  std::int32_t count = 0;
  std::vector<std::int32_t> ids;
  EXPECT_EQ(object->GetActiveRtrs(&count, &ids, &status), S_OK);
  // The fake reports the routers 3 and 5, so the count comes from the length of the list.
  EXPECT_EQ(count, 2);
  std::vector<LxDevDstXPTInfo> info;
  EXPECT_EQ(object->GetPreviousXPTInfo({}, &info, &status), S_OK);
  EXPECT_TRUE(m_record.ops.lastPrevious);
  // The fake answers overall success but no items, while the vector still holds three entries from
  // the request before; exactly two failures must come back.
  EXPECT_EQ(object->SetDevLPR(1, {{}, {}}, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxFailed, sLxFailed})) << "items the work left unanswered are no success";

  m_record.ops.throwOnTake = true;
  EXPECT_EQ(object->TakeByMode(1, 33, {{}}, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxUnknownSWError) << "an exception is a status, never a failed call";
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxUnknownSWError});
  EXPECT_EQ(object->TakeByModeForDsts(1, {{33, {}}, {34, {}}}, &statuses, &status), S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxUnknownSWError, sLxUnknownSWError}));

  auto rtr = MakeComObject<CLxRtrImpl>();
  // The server is ready, but the fake's FindRouterObject returns null for every ID, so the refusal
  // concerns the router and not the readiness.
  EXPECT_EQ(rtr->Initialize(77, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidRouter);

  EXPECT_EQ(object->ShutdownPendingNotify(), S_OK);
  // The operations would still throw here, so this status also shows that the request was refused
  // before reaching them.
  EXPECT_EQ(object->TakeByMode(1, 33, {{}}, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxShuttingDown);
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxShuttingDown});
  // The null pointer is answered ahead of the readiness, even while shutting down.
  EXPECT_EQ(object->RtrPortCancelNotify(nullptr, &status), E_POINTER);
}

// A lock/protect answered as made is on disk: when its change is in force but not saved, each
// item that succeeded answers Failed File IO (44); a refused one keeps its refusal.
TEST_F(LxRtrServerImplReadiness, ALockOrProtectIsAnsweredMadeOnlyOnceItIsSaved) {
  auto object = Initialized();
  // One success and one refusal, so that a single request shows both what is replaced and what is
  // kept.
  m_record.ops.lprAnswers = {sLxSuccess, sLxDstLocked};
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved ? "saved" : "not saved");
    GetRtrServer().SetLockStateSaves([saved] { return saved; });
    // Saved gives {success, locked}; not saved gives {Failed File IO, locked}.
    const std::vector<LxStatus> expected{saved ? sLxSuccess : sLxFailedFileIO, sLxDstLocked};
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    EXPECT_EQ(object->SetLPR(1, {{}, {}}, &statuses, &status), S_OK);
    EXPECT_EQ(statuses, expected);
    // The second entry point to the same operation has to apply the same rule, so its answers are
    // checked against the same list.
    EXPECT_EQ(object->SetPhysLPR(1, {{}, {}}, &statuses, &status), S_OK);
    EXPECT_EQ(statuses, expected);
  }
}

TEST_F(LxRtrServerImplReadiness, ARequestDoesNotWaitForAnotherThatIsStillRunning) {
  auto object = Initialized();
  ASSERT_TRUE(StartSlowTake(object));
  auto quick = std::async(std::launch::async, [&] {
    std::int32_t count = 0;
    std::vector<std::int32_t> ids;
    LxStatus quickStatus = sLxFailed;
    object->GetActiveRtrs(&count, &ids, &quickStatus);
    return quickStatus;
  });
  // EXPECT and not ASSERT: leaving here would destroy the future of std::async, which waits for
  // its task, and a request stuck behind the take would then hang, because TearDown has not yet
  // released it.
  EXPECT_EQ(quick.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the second request waited for the first";
  ReleaseSlowTake();
  EXPECT_EQ(quick.get(), sLxSuccess);
}

// A take may wait seconds for its answers: it holds no router-server lock meanwhile, so the
// shut-down notice (which takes that lock exclusively) goes on at once.
TEST_F(LxRtrServerImplReadiness, TheShutDownNoticeDoesNotWaitForATakeStillWaitingForItsAnswers) {
  auto object = Initialized();
  ASSERT_TRUE(StartSlowTake(object));
  auto notice = std::async(std::launch::async, [&] { return object->ShutdownPendingNotify(); });
  // Measured while the take is still held, so a notice that needed the take to finish would time
  // out here. The release follows before get, so that even then the case ends.
  EXPECT_EQ(notice.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "the shut-down notice waited for the take";
  ReleaseSlowTake();
  EXPECT_EQ(notice.get(), S_OK);
  // Read after get has returned, so the other thread's increment is complete and visible.
  EXPECT_EQ(m_record.pendingNotices, 1);
}

}  // namespace
