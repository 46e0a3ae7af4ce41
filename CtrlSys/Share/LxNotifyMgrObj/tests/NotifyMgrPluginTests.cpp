// The plug-in registers its three classes, serves them by class ID and ProgID, and removes its
// registration again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "NotifyFakes.h"
#include "Platform/Com/Activation.h"
#include "Platform/Registry/testutils/TempRegistry.h"

using namespace lx::notifymgr::testing;

namespace {

// A failed creation is recorded as a test failure but does not end the test, because gtest's fatal
// ASSERT macros cannot be used in a function that returns a value. The caller has to check the
// returned pointer before it goes through it.
template <class I>
ComPtr<I> Create(REFCLSID clsid) {
  ComPtr<I> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<I>(), object.PutVoid()), S_OK);
  return object;
}

TEST(NotifyMgrPlugin, RegistersAndServesTheManagerAndBothShims) {
  lx::testing::TempRegistry registry;
  void* module = dlopen(LX_NOTIFYMGR_PLUGIN, RTLD_NOW);
  ASSERT_NE(module, nullptr) << dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  auto unreg = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllUnregisterServer"));
  ASSERT_TRUE(reg && unreg);
  ASSERT_EQ(reg(), S_OK);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID("LxNotifyMgrObj.LxDllRtrNotifyShim", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_LxDllRtrNotifyShim);
  {
    // This inner scope lets go of every object the plug-in made before its registration is removed
    // below.
    ComPtr<ILxNotifyMgr2Itf> mgr = Create<ILxNotifyMgr2Itf>(CLSID_LxNotifyMgr);
    ComPtr<ILxDevNotifyShim2Itf> devShim = Create<ILxDevNotifyShim2Itf>(CLSID_LxDllDevNotifyShim);
    ComPtr<ILxRtrNotifyShim4Itf> rtrShim = Create<ILxRtrNotifyShim4Itf>(CLSID_LxDllRtrNotifyShim);
    ASSERT_TRUE(mgr && devShim && rtrShim);
    EXPECT_EQ(mgr->SetDevNotifyShim(devShim.Get()), S_OK);
    EXPECT_EQ(mgr->SetRtrNotifyShim(rtrShim.Get()), S_OK);

    // One manager object is asked for both of its sides: the source where clients register, and
    // the sink where events come in.
    ComPtr<ILxRtrPortNotifySource4Itf> source;
    ASSERT_EQ(mgr.As(source), S_OK);
    ComPtr<ILxRtrPortNotifySink4Itf> asSink;
    ASSERT_EQ(mgr.As(asSink), S_OK);
    ComPtr<RecordingRtrSink> sink = MakeComObject<RecordingRtrSink>();
    LxStatus status;
    source->RtrPortRegisterNotify(sink.Get(), {{2, 17, rncLxOutputXPT}}, &status);
    // No upstream source is set, so the event is handed straight to the sink side. Level 2 and
    // output 17 match the request {2, 17, rncLxOutputXPT}; input 4 plays no part.
    asSink->RtrPortNotifyEvent({RtrEvent(2, rncLxOutputXPT, 4, 17)}, &status);
    EXPECT_EQ(sink->Batches().size(), 1u);
  }
  EXPECT_EQ(unreg(), S_OK);
  ComPtr<ILxNotifyMgr2Itf> gone;
  EXPECT_EQ(CoCreateInstance(CLSID_LxNotifyMgr, nullptr, CLSCTX_INPROC_SERVER, ILxNotifyMgr2Itf::kIid, gone.PutVoid()),
            REGDB_E_CLASSNOTREG);
}

}  // namespace
