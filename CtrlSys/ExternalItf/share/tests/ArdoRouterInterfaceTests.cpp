// The router interface against a distributor in memory (a class linked into the test, found
// first by activation): what it answers is what the distributor decided, a physical take waits
// for its crosspoint only when the distributor took it, and a distributor that has gone away is
// made again once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ArdoRouterInterface.h"
#include "FakeDistributor.h"
#include "Platform/Com/Activation.h"

namespace {

using namespace std::chrono_literals;

using lx::testing::FakeDistributor;
using lx::testing::g_script;
using lx::testing::Script;

LX_LINKED_CLASS(FakeDistributor, CLSID_LxDistributorItf, "LxDistributorCO.LxDistributorItf.1");

LxRtrTakeData2 Take(std::int32_t level, std::int32_t source, std::int32_t destination) {
  LxRtrTakeData2 take{};
  take.lPhysLevelID = level;
  take.lSrcPort = source;
  take.lDstPort = destination;
  return take;
}

class QuietSink final : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& records, LxStatus* status) override {
    m_records += static_cast<int>(records.size());
    *status = sLxSuccess;
    return S_OK;
  }
  std::atomic<int> m_records{0};
  HRESULT RtrPortNotifyDisconnect(LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }
};

class ArdoRouterInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    g_script = Script{};
    ASSERT_TRUE(m_adapter.ConnectToControl());
  }
  CArdoRouterInterface m_adapter{nullptr};
};

TEST_F(ArdoRouterInterface, AnswersWhatTheDistributorDecidedNotThatTheCallWentThrough) {
  struct Case {
    const char* what;
    LxStatus status, item, expected;
  } cases[] = {
      {"done", sLxSuccess, sLxSuccess, sLxSuccess},
      {"refused as a whole", sLxNotActive, sLxSuccess, sLxNotActive},
      {"an entry refused", sLxSuccess, sLxDstLocked, sLxDstLocked},
  };
  const LxRtrLPRSetData lock{1, 5, lprLxLock, ddLxDestination};
  for (const Case& c : cases) {
    g_script.status = c.status;
    g_script.item = c.item;
    EXPECT_EQ(m_adapter.SetLPR({lock}), c.expected) << c.what;
    EXPECT_EQ(m_adapter.ExecuteSalvo(1), c.status) << c.what;
    EXPECT_EQ(m_adapter.Take({Take(1, 2, 3)}), c.expected) << c.what;
  }
  EXPECT_EQ(m_adapter.SetLPR({}), sLxFailed);
  EXPECT_EQ(m_adapter.Take(std::vector<LxRtrTakeData2>{}), sLxSuccess);
}

TEST_F(ArdoRouterInterface, APhysicalTakeWaitsForItsCrosspointOnlyWhenTheDistributorTookIt) {
  m_adapter.SetUserID(7);
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(m_adapter.Take({Take(1, 2, 3), Take(1, 4, 5), Take(1, 6, 7)}), sLxSuccess);  // the first is awaited
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 900ms);
  EXPECT_EQ(lx::testing::TakeUsers(), std::vector<std::int32_t>{7});
  g_script.item = sLxDstLocked;
  begin = std::chrono::steady_clock::now();
  EXPECT_EQ(m_adapter.Take({Take(1, 2, 3)}), sLxDstLocked);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 900ms);  // answered at once
  // Taken, but never reported and not there when read back: a failure after the wait.
  g_script = Script{.notify = false, .objects = g_script.objects};
  begin = std::chrono::steady_clock::now();
  EXPECT_EQ(m_adapter.Take({Take(1, 2, 3)}), sLxFailed);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 1000ms);
}

TEST_F(ArdoRouterInterface, RegistrationsAnswerWhatTheDistributorDecidedAndFailOnceItsLinkIsGone) {
  ComPtr<QuietSink> sink = MakeComObject<QuietSink>();
  m_adapter.SetNotifySink(sink.Get());
  const LxRtrNotifyRequest2 request{1, 5, rncLxOutputXPT};
  EXPECT_EQ(m_adapter.RegisterPortNotify({request}), sLxSuccess);
  g_script.status = sLxInvalidLevel;
  EXPECT_EQ(m_adapter.RegisterPortNotify({request}), sLxInvalidLevel);
  EXPECT_EQ(m_adapter.UnregisterPortNotify({request}), sLxInvalidLevel);
  // The distributor told of its disconnection: nothing is registered any more.
  g_script.status = sLxSuccess;
  m_adapter.OnRtrPortNotifyDisconnect();
  EXPECT_EQ(m_adapter.RegisterPortNotify({request}), sLxFailed);
  EXPECT_EQ(m_adapter.CancelPortNotify(), sLxFailed);
}

TEST_F(ArdoRouterInterface, ADistributorThatHasGoneIsMadeAgainOnceAndTheCallRepeated) {
  g_script = Script{.failFirstCalls = RPC_S_SERVER_UNAVAILABLE};
  ASSERT_TRUE(m_adapter.ConnectToControl());
  const int before = g_script.objects;
  EXPECT_EQ(m_adapter.SetLPR({LxRtrLPRSetData{1, 5, lprLxRelease, ddLxDestination}}), sLxSuccess);
  EXPECT_EQ(g_script.objects, before + 1);
}

// A distributor killed and started again knows nothing of what was registered with its
// predecessor: the rebinding that follows the first failed call renews it, and a change made on
// the new distributor reaches the sink.
TEST_F(ArdoRouterInterface, ANewDistributorIsGivenTheRegistrationsMadeWithTheOneBefore) {
  ComPtr<QuietSink> sink = MakeComObject<QuietSink>();
  m_adapter.SetNotifySink(sink.Get());
  ASSERT_EQ(m_adapter.RegisterPortNotify({{1, 3, rncLxOutputXPT}}), sLxSuccess);
  g_script.vanished = g_script.objects;
  EXPECT_EQ(m_adapter.Take({Take(1, 2, 3)}), sLxSuccess);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (sink->m_records == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(sink->m_records, 1);
  // A registration that fails at the bus level rebinds too, and is made on the new binding.
  g_script.vanished = g_script.objects;
  EXPECT_EQ(m_adapter.RegisterPortNotify({{1, 5, rncLxOutputXPT}}), sLxSuccess);
  // A renewal the new distributor refuses makes the rebinding fail, and is known until one
  // succeeds.
  EXPECT_FALSE(m_adapter.RegistrationsLost());
  g_script.status = sLxNotActive;
  EXPECT_FALSE(m_adapter.ConnectToControl());
  EXPECT_TRUE(m_adapter.RegistrationsLost());
  g_script.status = sLxSuccess;
  EXPECT_TRUE(m_adapter.ConnectToControl());
  EXPECT_FALSE(m_adapter.RegistrationsLost());
}

}  // namespace
