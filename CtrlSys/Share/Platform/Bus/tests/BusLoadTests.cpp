// The bus under load: replies larger than a socket buffer, more calls in flight than the bus
// daemon allows by default, messages larger than the bus carries, and a connection that closes
// while a call is being sent.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BusProcessFixture.h"
#include "Platform/Bus/BusLimits.h"
#include "Platform/Bus/RuntimeState.h"

#include <sys/socket.h>

namespace {

using lx::bus::testing::BusProcess;
using lx::bus::testing::SampleRecord;

// A reply the server cannot write in one go must still leave it: the server's connection has to
// watch for room in its socket after a worker queued the reply.
TEST_F(BusProcess, LargeRepliesArrive) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  for (std::int32_t bytes : {1 << 20, 20 << 20}) {
    std::string text;
    ASSERT_EQ(object->MakeText(bytes, &text), S_OK) << bytes;
    EXPECT_EQ(text.size(), static_cast<std::size_t>(bytes));
  }
  // And as large a call, in the other direction.
  LxBusTestRecord in = SampleRecord(1), out;
  in.tbsText.assign(20 << 20, 'y');
  ASSERT_EQ(object->EchoRecord(in, &out), S_OK);
  EXPECT_EQ(out.tbsText.size(), in.tbsText.size());
}

TEST_F(BusProcess, TwoHundredCallsInFlightFromOneProcess) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  constexpr int kCalls = 200;
  std::vector<HRESULT> results(kCalls, E_FAIL);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCalls; ++i) threads.emplace_back([&, i] { results[i] = object->Sleep(1000); });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(results[i], S_OK) << "call " << i;
}

// More than the bus carries is refused before it is sent, in either direction, and the
// connection stays: the next call succeeds.
TEST_F(BusProcess, OversizeMessagesAreRefusedAndTheConnectionStays) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  const std::int32_t tooLarge = static_cast<std::int32_t>(lx::bus::kMaxMessageBytes) + 1;
  std::string text;
  EXPECT_EQ(object->MakeText(tooLarge, &text), RPC_E_MESSAGE_TOO_LARGE);
  EXPECT_GT(PidOf(object.Get()), 0);

  LxBusTestRecord in = SampleRecord(2), out;
  in.tbsText.assign(static_cast<std::size_t>(tooLarge), 'z');
  EXPECT_EQ(object->EchoRecord(in, &out), RPC_E_MESSAGE_TOO_LARGE);
  EXPECT_GT(PidOf(object.Get()), 0);
}

// A bus daemon left at its default limit (32 MiB) drops a process that sends more; the private
// bus here carries more, but the layer keeps to what every bus carries.
TEST_F(BusProcess, MessagesOverWhatADefaultBusCarriesAreRefused) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  std::string text;
  EXPECT_EQ(object->MakeText(40'000'000, &text), RPC_E_MESSAGE_TOO_LARGE);
  LxBusTestRecord in = SampleRecord(3), out;
  in.tbsText.assign(40'000'000, 'w');
  EXPECT_EQ(object->EchoRecord(in, &out), RPC_E_MESSAGE_TOO_LARGE);
  EXPECT_GT(PidOf(object.Get()), 0);
}

// A method with a time-out of its own gives up on a reply that takes longer than that, while the
// process's time-out would still wait; the server goes on serving.
TEST_F(BusProcess, AMethodsOwnTimeoutEndsTheWaitForItsReply) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  EXPECT_EQ(object->SleepBriefly(10), S_OK);
  EXPECT_EQ(object->SleepBriefly(3000), RPC_S_SERVER_UNAVAILABLE);
  EXPECT_EQ(object->Sleep(500), S_OK);  // longer than 300 ms, under the default time-out
}

// A time-out longer than the event loop's longest sleep, for a call sent while the loop sleeps
// (a send does not wake it): the wait still ends at the time-out, not when some later message
// (here the late reply) wakes the loop.
TEST_F(BusProcess, ATimeOutLongerThanTheLoopsSleepEndsTheWaitOnTime) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(object->SleepUnderLongerTimeout(4000), RPC_S_SERVER_UNAVAILABLE);
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_LT(waited, std::chrono::milliseconds(3500));
}

// A connection lost while the bus is still there: calls through it fail, the next use of the bus
// connects again (with a new unique name) and works.
TEST_F(BusProcess, LostConnectionIsOpenedAgainOnNextUse) {
  ComPtr<ILxBusTestItf> object = Create();
  ASSERT_TRUE(object);
  auto runtime = lx::bus::Runtime::Get();
  const std::string firstName = runtime->UniqueName();
  ASSERT_EQ(::shutdown(runtime->Connection().getEventLoopPollData().fd, SHUT_RDWR), 0);
  ASSERT_TRUE(Eventually([&] { return runtime->ConnectionLost(); }));
  std::int32_t pid = 0;
  EXPECT_EQ(object->GetPid(&pid), RPC_S_SERVER_UNAVAILABLE);

  ComPtr<ILxBusTestItf> again = Create();
  ASSERT_TRUE(again);
  EXPECT_GT(PidOf(again.Get()), 0);
  EXPECT_NE(lx::bus::Runtime::Get()->UniqueName(), firstName);
}


// sdbus-c++ as it sends an asynchronous call over a connection that closes at that moment: the
// call goes out and its reply is handled on the reading thread, then the library's refresh of the
// connection's poll data throws. Where `sends` is false the call is refused before it leaves.
class ClosingWhileSendingProxy : public sdbus::IProxy {
 public:
  ClosingWhileSendingProxy(std::unique_ptr<sdbus::IProxy> inner, bool sends)
      : m_inner(std::move(inner)), m_sends(sends) {}

  sdbus::MethodCall createMethodCall(const std::string& interfaceName, const std::string& methodName) override {
    return m_inner->createMethodCall(interfaceName, methodName);
  }
  sdbus::MethodReply callMethod(const sdbus::MethodCall& message, uint64_t timeout) override {
    return m_inner->callMethod(message, timeout);
  }
  sdbus::PendingAsyncCall callMethod(const sdbus::MethodCall& message, sdbus::async_reply_handler handler,
                                     uint64_t timeout) override {
    if (m_sends) {
      auto handled = std::make_shared<std::promise<void>>();
      m_inner->callMethod(
          message,
          [handler, handled](sdbus::MethodReply& reply, const sdbus::Error* error) {
            handler(reply, error);
            handled->set_value();
          },
          timeout);
      // The limit only ends a test that went wrong: the call then counts as refused.
      handled->get_future().wait_for(std::chrono::seconds(30));
    }
    throw sdbus::Error("System.Error.ENOTCONN", "Failed to get bus poll data (Transport endpoint is not connected)");
  }
  void registerSignalHandler(const std::string& interfaceName, const std::string& signalName,
                             sdbus::signal_handler signalHandler) override {
    m_inner->registerSignalHandler(interfaceName, signalName, std::move(signalHandler));
  }
  void unregisterSignalHandler(const std::string& interfaceName, const std::string& signalName) override {
    m_inner->unregisterSignalHandler(interfaceName, signalName);
  }
  void finishRegistration() override { m_inner->finishRegistration(); }
  void unregister() override { m_inner->unregister(); }
  sdbus::IConnection& getConnection() const override { return m_inner->getConnection(); }
  const std::string& getObjectPath() const override { return m_inner->getObjectPath(); }
  const sdbus::Message* getCurrentlyProcessedMessage() const override {
    return m_inner->getCurrentlyProcessedMessage();
  }

 private:
  std::unique_ptr<sdbus::IProxy> m_inner;
  bool m_sends;
};

// A call that went out before the library threw has its answer; one that never left fails at once
// (nothing would ever answer it). A server whose request for its bus name was answered while the
// bus went away ended with a failure although it had served.
TEST_F(BusProcess, ACallSentBeforeTheLibraryThrowsHasItsAnswer) {
  const std::shared_ptr<lx::bus::Runtime> runtime = lx::bus::Runtime::Get();
  for (const bool sends : {true, false}) {
    SCOPED_TRACE(sends ? "sent" : "refused");
    ClosingWhileSendingProxy proxy(
        sdbus::createProxy(runtime->Connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus"), sends);
    sdbus::MethodCall call = proxy.createMethodCall("org.freedesktop.DBus", "NameHasOwner");
    call << runtime->UniqueName();
    sdbus::MethodReply reply;
    const HRESULT hr = runtime->CallAndWait(proxy, call, reply);
    if (!sends) {
      EXPECT_TRUE(FAILED(hr));
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    bool hasOwner = false;
    reply >> hasOwner;
    EXPECT_TRUE(hasOwner);
  }
}

}  // namespace
