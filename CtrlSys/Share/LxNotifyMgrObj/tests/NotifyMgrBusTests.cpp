// The manager with a source in another process: its own sink travels over the bus, the source
// calls it back from there, and the local sinks receive the changes.
#include <gtest/gtest.h>

#include "BusTestEnvironment.h"
#include "Interfaces/LxNotifyMgrTest.h"
#include "NotifyFakes.h"
#include "Platform/Bus/Bus.h"

using namespace lx::notifymgr::testing;

namespace {

TEST(NotifyMgrOverBus, RemoteSourceCallsTheManagerBackAndTheLocalSinksReceive) {
  lx::bus::testing::BusTestEnvironment bus;
  bus.SetUp();
  lx::bus::LocalServer registrar(kLxNotifyEchoSourceClass.server,
                                 {{&kLxNotifyEchoSourceClass, "LxNotifyEchoSource Class", nullptr}});
  ASSERT_EQ(registrar.Register(LX_NOTIFY_ECHO_SOURCE), S_OK);
  {
    ComPtr<ILxDevNotifySource2Itf> remote;
    ASSERT_EQ(CoCreateInstance(CLSID_LxNotifyEchoSource, nullptr, CLSCTX_LOCAL_SERVER, ILxDevNotifySource2Itf::kIid,
                               remote.PutVoid()),
              S_OK);
    ComPtr<CLxNotifyMgr> mgr = ManagerWithShims();
    ComPtr<RecordingDevSink> first = MakeComObject<RecordingDevSink>();
    ComPtr<RecordingDevSink> second = MakeComObject<RecordingDevSink>();
    LxStatus status = sLxFailed;
    mgr->DevRegisterNotify(first.Get(), {{5, dncLxXPT}}, &status);
    mgr->DevRegisterNotify(second.Get(), {{5, dncLxXPT}, {6, dncLxDstLPR}}, &status);
    mgr->SetNotifySource(remote.Get(), 1);  // the echo answers inside the registration call

    ASSERT_TRUE(first->WaitForBatches(1));
    ASSERT_TRUE(second->WaitForBatches(1));
    EXPECT_EQ(first->Batches()[0].size(), 1u);
    EXPECT_EQ(first->Batches()[0][0].lSrcDevID, 1005);
    EXPECT_EQ(second->Batches()[0].size(), 2u);
  }
  bus.TearDown();
}

}  // namespace
