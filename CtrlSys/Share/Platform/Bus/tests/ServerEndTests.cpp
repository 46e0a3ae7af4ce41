// The end of a local server's life ends its process's bus runtime. A program of its own: once
// stopped, the runtime of a process stays stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "BusTestEnvironment.h"
#include "Platform/Bus/Bus.h"
#include "TestObjects.h"

namespace {

using lx::bus::testing::CTestSink;

TEST(LocalServerEnd, RevokingAfterServingStopsTheRuntimeButARegistrarDoesNot) {
  lx::bus::testing::BusTestEnvironment bus;
  bus.SetUp();
  {
    lx::bus::LocalServer registrar(kLxBusTestClass.server, {{&kLxBusTestClass, "LxBusTest Class", nullptr}});
    ASSERT_EQ(registrar.Register(LX_BUS_TEST_SERVER), S_OK);
  }
  ComPtr<ILxBusTestItf> object;
  ASSERT_EQ(CoCreateInstance(CLSID_LxBusTest, nullptr, CLSCTX_LOCAL_SERVER, ILxBusTestItf::kIid, object.PutVoid()),
            S_OK);
  auto sinkDestroyed = std::make_shared<std::atomic<bool>>(false);
  ASSERT_EQ(object->Store(MakeComObject<CTestSink>(sinkDestroyed)->GetUnknown()), S_OK);

  // This process serves a class of its own. A second LocalServer of it, made and dropped
  // without serving, as installers and tests do, leaves the bus alone: the server still calls
  // the sink back here.
  lx::bus::LocalServer self("LxBusEndTest", {});
  ASSERT_EQ(self.RegisterClassObjects(), S_OK);
  ASSERT_EQ(self.ResumeClassObjects(), S_OK);
  { lx::bus::LocalServer("LxBusEndTest", {}); }
  std::int32_t pid = 0;
  ASSERT_EQ(object->CallStored(&pid), S_OK);
  EXPECT_EQ(pid, static_cast<std::int32_t>(getpid()));

  self.RevokeClassObjects();
  // What the runtime exported is let go of on this thread, and calls answer at once.
  EXPECT_TRUE(sinkDestroyed->load());
  EXPECT_EQ(object->GetPid(&pid), RPC_E_DISCONNECTED);
  ComPtr<ILxBusTestItf> another;
  EXPECT_EQ(CoCreateInstance(CLSID_LxBusTest, nullptr, CLSCTX_LOCAL_SERVER, ILxBusTestItf::kIid, another.PutVoid()),
            RPC_E_DISCONNECTED);
  object.Reset();  // a proxy outliving the runtime's end goes quietly
  bus.TearDown();
}

// A thread that outlives main (a server's keep-alive registration left inside its call to a hung
// host agent, which lets its process object go once the call fails) may reach the runtime while
// the program's statics go: it finds the runtime stopped, never freed. In the address build a use
// of the freed runtime is a sanitizer report of the child, which fails the test; the child ends
// while the thread is still at it, so a few rounds give the exit more chances to overtake it.
TEST(LocalServerEnd, AThreadThatOutlivesMainFindsTheRuntimeStoppedThroughTheExit) {
  lx::bus::testing::BusTestEnvironment bus;
  bus.SetUp();
  for (int round = 0; round < 5; ++round) {
    EXPECT_EXIT(
        {
          lx::bus::LocalServer self("LxBusEndTest", {});
          if (FAILED(self.RegisterClassObjects()) || FAILED(self.ResumeClassObjects())) std::_Exit(2);
          self.RevokeClassObjects();
          auto destroyed = std::make_shared<std::atomic<bool>>(false);
          ComPtr<IUnknown> object(MakeComObject<CTestSink>(destroyed)->GetUnknown());
          std::atomic<bool> started{false};
          std::thread([object, &started] {
            started = true;
            for (;;) CoDisconnectObject(object.Get(), 0);
          }).detach();
          while (!started) std::this_thread::yield();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "round " << round;
  }
  bus.TearDown();
}

}  // namespace
