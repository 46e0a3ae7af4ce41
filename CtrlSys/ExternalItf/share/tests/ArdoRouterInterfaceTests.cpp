// The router interface against a distributor in memory (a class linked into the test, found
// first by activation): what it answers is what the distributor decided, a physical take waits
// for its crosspoint only when the distributor took it, and a distributor that has gone away is
// made again once.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ArdoRouterInterface.h"
#include "Platform/Com/Activation.h"

namespace {

using namespace std::chrono_literals;

// What the next distributor object answers; each object counts as one binding.
struct Script {
  HRESULT failFirstCalls = S_OK;  // the first object's calls answer this (a vanished server)
  LxStatus status = sLxSuccess;   // the overall status of every call
  LxStatus item = sLxSuccess;     // each item's status
  bool notify = true;             // a take's crosspoint is reported to the registered sinks
  int objects = 0;
  std::vector<std::int32_t> takeUsers;
};
Script g_script;

class FakeDistributor final
    : public ComObject<ILxRtrControl4Itf, ILxRtrPortNotifySource4Itf, ILxDevControl2Itf> {
 public:
  FakeDistributor() : m_failing(g_script.objects++ == 0 ? g_script.failFirstCalls : S_OK) {}

  HRESULT TakeByMode(std::int32_t user, const std::vector<LxRtrTakeData2>& takes, std::vector<LxStatus>* statuses,
                     LxStatus* status) override {
    if (FAILED(m_failing)) return m_failing;
    g_script.takeUsers.push_back(user);
    statuses->assign(takes.size(), g_script.item);
    *status = g_script.status;
    if (g_script.notify && g_script.status == sLxSuccess && g_script.item == sLxSuccess) {
      LxRtrNotifyData3 record{};
      record.lPhysLvlID = takes[0].lPhysLevelID;
      record.eCriteria = rncLxOutputXPT;
      record.lInput = takes[0].lSrcPort;
      record.lOutput = takes[0].lDstPort;
      for (const auto& sink : m_sinks) {
        std::thread([sink, record] {
          LxStatus ignored;
          sink->RtrPortNotifyEvent({record}, &ignored);
        }).detach();
      }
    }
    return S_OK;
  }
  HRESULT SetLPR(std::int32_t, const std::vector<LxRtrLPRSetData>& entries, std::vector<LxStatus>* statuses,
                 LxStatus* status) override {
    if (FAILED(m_failing)) return m_failing;
    statuses->assign(entries.size(), g_script.item);
    *status = g_script.status;
    return S_OK;
  }
  HRESULT GetLPRInfo(const std::vector<LxRtrLPRRequest>&, std::vector<LxLPRInfo>*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetXPTForOutputs(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPT>* info, LxStatus* status) override {
    if (FAILED(m_failing)) return m_failing;
    info->assign(outputs.size(), LxOutputXPT{0, sLxSuccess});
    *status = g_script.status;
    return S_OK;
  }
  HRESULT GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>&, std::vector<LxOutputXPTExtendedInfo2>*,
                                       LxStatus*) override { return E_NOTIMPL; }
  HRESULT GetXPTsAndLPRForInput(const LxRtrPort2&, std::vector<std::int32_t>*, LxLPR*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>&, std::vector<LxStatus>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetLogicalSrcForInputs(const std::vector<LxRtrPort2>&, std::vector<LxGetLogicalSrcData3>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* sink, const std::vector<LxRtrNotifyRequest2>&,
                                LxStatus* status) override {
    m_sinks.push_back(sink);
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf*, const std::vector<LxRtrNotifyRequest2>&, LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* sink, LxStatus* status) override {
    std::erase(m_sinks, ComPtr<ILxRtrPortNotifySink4Itf>(sink));
    *status = sLxSuccess;
    return S_OK;
  }
  // ILxDevControl2Itf: only the salvo is used here.
  HRESULT TakeByMode(std::int32_t, std::int32_t, LxBoolean, const std::vector<LxDevTakeData2>&, std::vector<LxStatus>*,
                     LxStatus*) override { return E_NOTIMPL; }
  HRESULT SetLockProtect(std::int32_t, const std::vector<LxLPRSetData>&, std::vector<LxStatus>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>&, std::vector<LxLPRInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>&, std::vector<LxDevDstXPTInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>&, std::vector<LxDevDstXPTAndLPRInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>&, std::vector<LxDevDstXPTInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT ExecuteSalvo(std::int32_t, LxBoolean, std::int32_t, IUnknown*, LxStatus* status) override {
    if (FAILED(m_failing)) return m_failing;
    *status = g_script.status;
    return S_OK;
  }

 private:
  const HRESULT m_failing;
  std::vector<ComPtr<ILxRtrPortNotifySink4Itf>> m_sinks;
};

LX_LINKED_CLASS(FakeDistributor, CLSID_LxDistributorItf, "LxDistributorCO.LxDistributorItf.1");

LxRtrTakeData2 Take(std::int32_t level, std::int32_t source, std::int32_t destination) {
  LxRtrTakeData2 take{};
  take.lPhysLevelID = level;
  take.lSrcPort = source;
  take.lDstPort = destination;
  return take;
}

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
  EXPECT_EQ(g_script.takeUsers, std::vector<std::int32_t>{7});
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

TEST_F(ArdoRouterInterface, ADistributorThatHasGoneIsMadeAgainOnceAndTheCallRepeated) {
  g_script = Script{.failFirstCalls = RPC_S_SERVER_UNAVAILABLE};
  ASSERT_TRUE(m_adapter.ConnectToControl());
  const int before = g_script.objects;
  EXPECT_EQ(m_adapter.SetLPR({LxRtrLPRSetData{1, 5, lprLxRelease, ddLxDestination}}), sLxSuccess);
  EXPECT_EQ(g_script.objects, before + 1);
}

}  // namespace
