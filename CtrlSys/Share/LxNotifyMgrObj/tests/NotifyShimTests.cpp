// The shims hand a batch on as it is, never for an empty one, and answer S_OK whatever the sink
// answers.
#include <gtest/gtest.h>

#include "NotifyFakes.h"

using namespace lx::notifymgr::testing;

namespace {

struct FailingDevSink : RecordingDevSink {
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& e, LxStatus* st) override {
    RecordingDevSink::DevNotifyEvent(e, st);
    throw std::runtime_error("sink failed");
  }
};

struct FailingRtrSink : RecordingRtrSink {
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& e, LxStatus* st) override {
    RecordingRtrSink::RtrPortNotifyEvent(e, st);
    return E_FAIL;
  }
};

TEST(NotifyShims, DeviceShimHandsOnNonEmptyBatchesAndIgnoresTheSinksAnswer) {
  ComPtr<CLxDllDevNotifyShim> shim = MakeComObject<CLxDllDevNotifyShim>();
  ComPtr<FailingDevSink> sink = MakeComObject<FailingDevSink>();
  EXPECT_EQ(shim->PerformDevNotifications(sink.Get(), {}), S_OK);
  EXPECT_TRUE(sink->Batches().empty());
  EXPECT_EQ(shim->PerformDevNotifications(sink.Get(), {DevEvent(5, dncLxXPT, 1), DevEvent(5, dncLxXPT, 2)}), S_OK);
  ASSERT_EQ(sink->Batches().size(), 1u);
  EXPECT_EQ(sink->Batches()[0][1].lSrcDevID, 2);
  EXPECT_EQ(shim->DevNotifyAdvise(nullptr, 1), S_FALSE);
  ComPtr<ILxDllDevNotifyShim> marker;
  EXPECT_EQ(shim.As(marker), S_OK);
}

TEST(NotifyShims, RouterShimHandsOnNonEmptyBatchesAndIgnoresTheSinksAnswer) {
  ComPtr<CLxDllRtrNotifyShim> shim = MakeComObject<CLxDllRtrNotifyShim>();
  ComPtr<FailingRtrSink> sink = MakeComObject<FailingRtrSink>();
  EXPECT_EQ(shim->PerformRtrNotifications(sink.Get(), {}), S_OK);
  EXPECT_TRUE(sink->Batches().empty());
  EXPECT_EQ(shim->PerformRtrNotifications(sink.Get(), {RtrEvent(2, rncLxOutputXPT, 3, 17)}), S_OK);
  EXPECT_EQ(sink->Batches().size(), 1u);
  EXPECT_EQ(shim->RtrNotifyAdvise(nullptr, 0), S_FALSE);
  ComPtr<ILxDllRtrNotifyShim> marker;
  EXPECT_EQ(shim.As(marker), S_OK);
}

}  // namespace
