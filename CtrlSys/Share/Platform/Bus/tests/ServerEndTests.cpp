// The end of a local server's life ends its process's bus runtime. A program of its own: once
// stopped, the runtime of a process stays stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "BusTestEnvironment.h"
#include "Platform/Bus/Bus.h"
#include "TestObjects.h"

namespace {

using lx::bus::testing::CTestSink;
using namespace std::chrono_literals;

// An object that counts no references of its own, as one that ends itself does. It counts what
// touches it after its end on any other thread than the one that ended it: by then the bus must
// have let go of it.
class CSelfEndingObject : public ComObject<ILxBusTestSinkItf> {
 public:
  ULONG AddRef() override { return Touch(); }
  ULONG Release() override { return Touch(); }
  HRESULT Notify(std::int32_t, std::int32_t* plResult) override {
    if (plResult == nullptr) return E_POINTER;
    *plResult = 0;
    return S_OK;
  }

  // Disconnects the object and ends it on this thread; the disconnection's answer.
  HRESULT End() {
    const HRESULT hr = CoDisconnectObject(GetUnknown(), 0);
    m_endedOn = std::this_thread::get_id();
    m_ended = true;
    return hr;
  }
  bool Ended() const { return m_ended; }
  int TouchesAfterTheEnd() const { return m_lateTouches; }

 protected:
  ULONG Touch() {
    if (m_ended && std::this_thread::get_id() != m_endedOn) ++m_lateTouches;
    return 1;
  }

  std::atomic<bool> m_ended{false};
  std::thread::id m_endedOn;
  std::atomic<int> m_lateTouches{0};
};

// Such an object whose owner, another thread, ends it while the runtime's stop lets go of it (a
// server's process object, which its keep-alive thread lets go of once the stop ended its call):
// the first release after EndOnTheNextRelease starts the end on a thread of its own and gives it
// a second to come back, before the stop lets go of the object's other references.
class CEndedDuringTheStop : public CSelfEndingObject {
 public:
  ~CEndedDuringTheStop() override {
    if (m_ender.joinable()) m_ender.join();
  }
  ULONG Release() override {
    if (m_endOnRelease.exchange(false)) {
      m_ender = std::thread([this] {
        m_disconnected = End();
        m_endReturned = true;
      });
      const auto deadline = std::chrono::steady_clock::now() + 1s;
      while (!m_endReturned && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    }
    return Touch();
  }
  void EndOnTheNextRelease() { m_endOnRelease = true; }
  // Waits for the end that the release started; its disconnection's answer.
  HRESULT AwaitEnd() {
    if (m_ender.joinable()) m_ender.join();
    return m_disconnected;
  }

 private:
  std::atomic<bool> m_endOnRelease{false};
  std::atomic<bool> m_endReturned{false};
  HRESULT m_disconnected = E_FAIL;
  std::thread m_ender;
};

// A sink whose call, on one of this process's workers, waits until the process's runtime is
// shutting down (its calls out then answer RPC_E_DISCONNECTED; the shut-down joins the worker)
// and then runs `then`.
class CShutDownWaiter : public ComObject<ILxBusTestSinkItf> {
 public:
  CShutDownWaiter(ILxBusTestItf* server, std::function<void()> then) : m_server(server), m_then(std::move(then)) {}
  HRESULT Notify(std::int32_t, std::int32_t* plResult) override {
    if (plResult == nullptr) return E_POINTER;
    m_called = true;
    std::int32_t pid = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (m_server->GetPid(&pid) != RPC_E_DISCONNECTED && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    m_then();
    *plResult = 0;
    return S_OK;
  }
  bool Called() const { return m_called; }

 private:
  ComPtr<ILxBusTestItf> m_server;
  std::function<void()> m_then;
  std::atomic<bool> m_called{false};
};

// The test server, registered on the bus and made (its process started by activation); null when
// it could not be.
ComPtr<ILxBusTestItf> MakeTestServer() {
  {
    lx::bus::LocalServer registrar(kLxBusTestClass.server, {{&kLxBusTestClass, "LxBusTest Class", nullptr}});
    EXPECT_EQ(registrar.Register(LX_BUS_TEST_SERVER), S_OK);
  }
  ComPtr<ILxBusTestItf> server;
  EXPECT_EQ(CoCreateInstance(CLSID_LxBusTest, nullptr, CLSCTX_LOCAL_SERVER, ILxBusTestItf::kIid, server.PutVoid()),
            S_OK);
  return server;
}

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

// The stop of a served program's runtime lets go of what it exported: an object that another
// thread ends meanwhile waits in its disconnection until the stop has let go of every reference,
// rather than end while the stop still releases it.
TEST(LocalServerEnd, AnObjectEndedElsewhereWhileTheStopLetsGoOfItEndsOnlyOnceLetGoOf) {
  lx::bus::testing::BusTestEnvironment bus;
  bus.SetUp();
  ComPtr<ILxBusTestItf> server = MakeTestServer();
  ASSERT_TRUE(server);
  CEndedDuringTheStop object;
  ASSERT_EQ(server->Store(object.GetUnknown()), S_OK);  // exported, the server holding it
  lx::bus::LocalServer self("LxBusEndTest", {});
  ASSERT_EQ(self.RegisterClassObjects(), S_OK);
  ASSERT_EQ(self.ResumeClassObjects(), S_OK);

  object.EndOnTheNextRelease();
  self.RevokeClassObjects();  // the stop: its exports are let go of on this thread
  EXPECT_EQ(object.AwaitEnd(), S_OK);
  ASSERT_TRUE(object.Ended());
  EXPECT_EQ(object.TouchesAfterTheEnd(), 0);
  server.Reset();
  bus.TearDown();
}

// An object that the server holds ends on a worker while the process ends its runtime (as one
// whose last holder let it go ends on the worker that took the release), after the runtime left
// the process's slot but before its exports are dropped: its disconnection still reaches them,
// or the runtime's last step would release an object that is gone.
TEST(LocalServerEnd, AnObjectThatEndsWhileTheRuntimeShutsDownIsLetGoOfBeforeItsEnd) {
  lx::bus::testing::BusTestEnvironment bus;
  bus.SetUp();
  ComPtr<ILxBusTestItf> server = MakeTestServer();
  ASSERT_TRUE(server);
  CSelfEndingObject object;
  ASSERT_EQ(server->Store(object.GetUnknown()), S_OK);
  HRESULT disconnected = E_FAIL;
  ComPtr<CShutDownWaiter> waiter = MakeComObject<CShutDownWaiter>(server.Get(), [&] { disconnected = object.End(); });
  std::thread caller([&] {
    std::int32_t result = 0;
    server->CallSink(waiter.Get(), 0, &result);
  });
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!waiter->Called() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(waiter->Called());
  bus.TearDown();
  caller.join();
  ASSERT_TRUE(object.Ended());
  EXPECT_EQ(disconnected, S_OK);
  EXPECT_EQ(object.TouchesAfterTheEnd(), 0);
  waiter.Reset();
  server.Reset();
}

}  // namespace
