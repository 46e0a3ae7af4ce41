// The notification registry with its subscribers in processes of their own on a private bus.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Interfaces/LxRtrNotifyTest.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Server/LxRtrServerCO/Core/ChangeBatch.h"
#include "Server/LxRtrServerCO/Notify/RtrNotify.h"

namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kLevel = 7;

// The registry's router-port source as the server object offers it.
class CSource : public ComObject<ILxRtrPortNotifySource4Itf> {
 public:
  explicit CSource(CRtrNotify& registry) : m_registry(registry) {}
  HRESULT RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* sink, const std::vector<LxRtrNotifyRequest2>& requests,
                                LxStatus* peStatus) override {
    *peStatus = m_registry.RtrPortRegisterNotify(sink, requests);
    return S_OK;
  }
  HRESULT RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* sink, const std::vector<LxRtrNotifyRequest2>& requests,
                                  LxStatus* peStatus) override {
    *peStatus = m_registry.RtrPortUnregisterNotify(sink, requests);
    return S_OK;
  }
  HRESULT RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* sink, LxStatus* peStatus) override {
    *peStatus = m_registry.RtrPortCancelNotify(sink);
    return S_OK;
  }

 private:
  CRtrNotify& m_registry;
};

LxRtrNotifyData3 OutputChange(std::int32_t output, std::int32_t input = 1, std::int32_t level = kLevel) {
  LxRtrNotifyData3 d{};
  d.lPhysLvlID = level;
  d.eCriteria = rncLxOutputXPT;
  d.lOutput = output;
  d.lInput = input;
  return d;
}

class RtrNotifyProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_bus = new lx::bus::testing::BusTestEnvironment;
    s_bus->SetUp();
    const std::string program = LX_NOTIFY_TEST_SUBSCRIBER;
    const std::string second =
        std::filesystem::path(program).replace_filename(kLxNotifyTestSubscriberBClass.server).string();
    for (auto [info, path] : {std::pair{&kLxNotifyTestSubscriberClass, program},
                              std::pair{&kLxNotifyTestSubscriberBClass, second}}) {
      lx::bus::LocalServer registrar(info->server, {{info, "Notification test subscriber", nullptr}});
      ASSERT_EQ(registrar.Register(path), S_OK);
    }
  }
  static void TearDownTestSuite() {
    s_bus->TearDown();
    delete s_bus;
  }

  void SetUp() override {
    ASSERT_EQ(m_registry.Initialize(), sLxSuccess);
    m_source = MakeComObject<CSource>(m_registry);
  }
  void TearDown() override { m_registry.Shutdown(); }

  ComPtr<ILxNotifyTestSubscriberItf> Subscriber(const CLSID& clsid, std::int32_t firstPort, std::int32_t ports,
                                                 std::int32_t delayMs, std::int32_t level = kLevel) {
    ComPtr<ILxNotifyTestSubscriberItf> s;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, ILxNotifyTestSubscriberItf::kIid, s.PutVoid()),
              S_OK);
    if (!s) return s;
    LxStatus status = sLxFailed;
    EXPECT_EQ(s->Subscribe(m_source.Get(), level, firstPort, ports, delayMs, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
    return s;
  }

  static lx::bus::testing::BusTestEnvironment* s_bus;
  CRtrNotify m_registry{nullptr};
  ComPtr<CSource> m_source;
};

lx::bus::testing::BusTestEnvironment* RtrNotifyProcess::s_bus = nullptr;

TEST_F(RtrNotifyProcess, TwoAndAHalfBurstsOfChangesGoOutInFullBurstsThenTheRestInOrder) {
  constexpr std::size_t kBurst = CRtrNotify::kBurst;
  constexpr auto kChanges = static_cast<std::int32_t>(2 * kBurst + kBurst / 2);
  auto subscriber = Subscriber(CLSID_LxNotifyTestSubscriber, 1, kChanges, 0);
  ASSERT_TRUE(subscriber);
  std::mutex lock;
  std::vector<std::size_t> bursts;
  bool primed = false;
  // The first burst (one change nobody registered) holds the thread while all the others are queued.
  m_registry.SetBurstObserver([&](bool device, std::size_t records) {
    std::lock_guard guard(lock);
    EXPECT_FALSE(device);
    bursts.push_back(records);
    if (primed) return;
    primed = true;
    for (std::int32_t port = 1; port <= kChanges; ++port) ASSERT_EQ(m_registry.AddNotify(OutputChange(port)), sLxSuccess);
  });
  ASSERT_EQ(m_registry.AddNotify(OutputChange(99999)), sLxSuccess);
  std::int32_t received = 0;
  ASSERT_EQ(subscriber->WaitForEvents(kChanges, 10000, &received), S_OK);
  EXPECT_EQ(received, kChanges);
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(bursts, (std::vector<std::size_t>{1, kBurst, kBurst, kBurst / 2}));
  }
  std::vector<std::int32_t> batches, outputs;
  ASSERT_EQ(subscriber->GetBatches(&batches, &outputs), S_OK);
  EXPECT_LE(batches.size(), 3u) << "one call per burst at most";
  for (std::int32_t i = 0; i < kChanges; ++i) ASSERT_EQ(outputs[i], i + 1) << "in the order they were added";
  EXPECT_GT(lx::bus::DirectLinkCallCount(), 0u) << "the subscriber offers direct links: its calls go over one";
}

TEST_F(RtrNotifyProcess, NoChangeReachesASinkBeforeTheDeliveryGateLetsItsBurstGo) {
  auto subscriber = Subscriber(CLSID_LxNotifyTestSubscriber, 1, 10, 0);
  ASSERT_TRUE(subscriber);
  std::promise<void> entered, open;
  std::shared_future<void> opened = open.get_future().share();
  m_registry.SetDeliveryGate([&, first = true](const CRtrNotify::SaveSubjects&) mutable {
    if (!std::exchange(first, false)) return;
    entered.set_value();
    opened.wait();
  });
  ASSERT_EQ(m_registry.AddNotify(OutputChange(3)), sLxSuccess);
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  std::vector<std::int32_t> batches, outputs;
  ASSERT_EQ(subscriber->GetBatches(&batches, &outputs), S_OK);
  EXPECT_TRUE(outputs.empty()) << "delivered while its save was still awaited";
  open.set_value();
  std::int32_t received = 0;
  ASSERT_EQ(subscriber->WaitForEvents(1, 10000, &received), S_OK);
  EXPECT_EQ(received, 1);
}

// While the thread waits for a save, the intake keeps its newest records: the oldest beyond its
// bound are dropped and counted. The sink hears of outputs 1 and 2: the dropped records are the
// ones for output 1, those kept are for output 5 but the last, for output 2.
TEST_F(RtrNotifyProcess, AnIntakeBeyondItsBoundDropsItsOldestRecordsAndCountsThem) {
  constexpr std::size_t kOver = 3;
  constexpr std::size_t kAdded = CRtrNotify::kMaxQueuedRecords + kOver;
  auto subscriber = Subscriber(CLSID_LxNotifyTestSubscriber, 1, 2, 0);
  ASSERT_TRUE(subscriber);
  std::promise<void> entered, open;
  std::shared_future<void> opened = open.get_future().share();
  std::atomic<bool> first{true};  // the registry copies its gate: the flag stays outside
  m_registry.SetDeliveryGate([&](const CRtrNotify::SaveSubjects&) {
    if (!first.exchange(false)) return;
    entered.set_value();
    opened.wait();
  });
  ASSERT_EQ(m_registry.AddNotify(OutputChange(9)), sLxSuccess);
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  for (std::size_t i = 0; i < kAdded; ++i) {
    const std::int32_t output = i < kOver ? 1 : i + 1 < kAdded ? 5 : 2;
    ASSERT_EQ(m_registry.AddNotify(OutputChange(output)), sLxSuccess);
  }
  EXPECT_EQ(m_registry.LostCount(), kOver);
  open.set_value();
  std::int32_t received = 0;
  ASSERT_EQ(subscriber->WaitForEvents(1, 10000, &received), S_OK);
  std::vector<std::int32_t> batches, outputs;
  ASSERT_EQ(subscriber->GetBatches(&batches, &outputs), S_OK);
  EXPECT_EQ(outputs, std::vector<std::int32_t>{2}) << "the oldest went, the newest came";
}

// The device and port changes that wait together wait for one save together: a take's port
// change is not held back by a second save after its device change.
TEST_F(RtrNotifyProcess, DeviceAndPortChangesThatWaitTogetherWaitForOneSave) {
  std::mutex lock;
  std::condition_variable changed;
  int gates = 0;
  bool released = false;
  std::vector<std::pair<bool, std::size_t>> bursts;
  m_registry.SetDeliveryGate([&](const CRtrNotify::SaveSubjects&) {
    std::unique_lock guard(lock);
    ++gates;
    changed.notify_all();
    changed.wait(guard, [&] { return released; });
  });
  m_registry.SetBurstObserver([&](bool device, std::size_t records) {
    std::lock_guard guard(lock);
    bursts.emplace_back(device, records);
    changed.notify_all();
  });
  ASSERT_EQ(m_registry.AddNotify(OutputChange(9999)), sLxSuccess);
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return gates == 1; }));
  }
  LxDevNotifyData device{};
  device.oNotifyRequest = {33, dncLxXPT};
  ASSERT_EQ(m_registry.AddNotify(device), sLxSuccess);
  for (std::int32_t port = 1; port <= 3; ++port) ASSERT_EQ(m_registry.AddNotify(OutputChange(port)), sLxSuccess);
  {
    std::lock_guard guard(lock);
    released = true;
  }
  changed.notify_all();
  std::unique_lock guard(lock);
  ASSERT_TRUE(changed.wait_for(guard, 10s, [&] { return bursts.size() == 3; }));
  EXPECT_EQ(bursts, (std::vector<std::pair<bool, std::size_t>>{{false, 1}, {true, 1}, {false, 3}}));
  EXPECT_EQ(gates, 2) << "one save awaited for the first change, one for the three that waited behind it";
}

// At a command's end its changes leave from the command's own thread when nothing is left to
// save, and from the notification thread after their save otherwise.
TEST_F(RtrNotifyProcess, ACommandsChangesLeaveFromItsOwnThreadOnlyWhenNothingIsLeftToSave) {
  auto subscriber = Subscriber(CLSID_LxNotifyTestSubscriber, 1, 10, 0);
  ASSERT_TRUE(subscriber);
  std::atomic<bool> saved{true};
  std::atomic<int> gates{0};
  std::mutex lock;
  std::vector<std::thread::id> handedOverOn;
  m_registry.SetSavedProbe([&](const CRtrNotify::SaveSubjects&) { return saved.load(); });
  m_registry.SetDeliveryGate([&](const CRtrNotify::SaveSubjects&) { ++gates; });
  m_registry.SetBurstObserver([&](bool, std::size_t) {
    std::lock_guard guard(lock);
    handedOverOn.push_back(std::this_thread::get_id());
  });
  struct Case {
    bool saved;
    bool onCommandThread;
    int gates;  // the saves the thread awaited so far
  };
  const Case cases[] = {{true, true, 0}, {false, false, 1}, {true, true, 1}};
  std::int32_t output = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved ? "saved" : "a save under way");
    saved = c.saved;
    {
      const rtr_change_batch::ChangeBatch command;
      ASSERT_EQ(m_registry.AddNotify(OutputChange(++output)), sLxSuccess);
    }
    std::int32_t received = 0;
    ASSERT_EQ(subscriber->WaitForEvents(output, 10000, &received), S_OK);
    ASSERT_EQ(received, output);
    std::lock_guard guard(lock);
    ASSERT_EQ(handedOverOn.size(), static_cast<std::size_t>(output));
    EXPECT_EQ(handedOverOn.back() == std::this_thread::get_id(), c.onCommandThread);
    EXPECT_EQ(gates.load(), c.gates);
  }
}

// A command that ends while the thread still waits for an earlier burst's save never waits for
// it: its changes follow that burst, in order, once the save is done.
TEST_F(RtrNotifyProcess, ACommandThatEndsWhileABurstWaitsForItsSaveGoesOnAndItsChangesFollowInOrder) {
  auto subscriber = Subscriber(CLSID_LxNotifyTestSubscriber, 1, 10, 0);
  ASSERT_TRUE(subscriber);
  std::atomic<bool> saved{false};
  std::promise<void> entered, open;
  std::shared_future<void> opened = open.get_future().share();
  std::atomic<bool> firstGate{true};  // the registry calls a copy of the gate each time
  m_registry.SetSavedProbe([&](const CRtrNotify::SaveSubjects&) { return saved.load(); });
  m_registry.SetDeliveryGate([&](const CRtrNotify::SaveSubjects&) {
    if (!firstGate.exchange(false)) return;
    entered.set_value();
    opened.wait();
  });
  {
    const rtr_change_batch::ChangeBatch command;
    ASSERT_EQ(m_registry.AddNotify(OutputChange(1)), sLxSuccess);
  }
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  saved = true;
  auto second = std::async(std::launch::async, [&] {
    const rtr_change_batch::ChangeBatch command;
    return m_registry.AddNotify(OutputChange(2));
  });
  const bool ended = second.wait_for(10s) == std::future_status::ready;
  open.set_value();
  ASSERT_TRUE(ended) << "the command's end waited for the thread's burst";
  ASSERT_EQ(second.get(), sLxSuccess);
  std::int32_t received = 0;
  ASSERT_EQ(subscriber->WaitForEvents(2, 10000, &received), S_OK);
  std::vector<std::int32_t> batches, outputs;
  ASSERT_EQ(subscriber->GetBatches(&batches, &outputs), S_OK);
  EXPECT_EQ(outputs, (std::vector<std::int32_t>{1, 2}));
}

// One level's save holds back only that level's changes: while the thread waits for the save of a
// change on one level, a command's change on another level, whose saves are done, reaches its
// subscriber at once; a later change on the waiting level follows the first, in order, once the
// save is done.
TEST_F(RtrNotifyProcess, ALevelsPendingSaveHoldsBackOnlyThatLevelsChanges) {
  constexpr std::int32_t kSaving = kLevel, kOther = kLevel + 1;
  auto saving = Subscriber(CLSID_LxNotifyTestSubscriber, 1, 10, 0, kSaving);
  auto other = Subscriber(CLSID_LxNotifyTestSubscriberB, 1, 10, 0, kOther);
  ASSERT_TRUE(saving && other);
  std::atomic<bool> pending{true};
  std::atomic<bool> firstGate{true};  // the registry calls a copy of the gate each time
  std::promise<void> entered, saved;
  std::shared_future<void> done = saved.get_future().share();
  m_registry.SetSavedProbe(
      [&](const CRtrNotify::SaveSubjects& subjects) { return !pending || subjects.levels.count(kSaving) == 0; });
  m_registry.SetDeliveryGate([&](const CRtrNotify::SaveSubjects&) {
    if (!firstGate.exchange(false)) return;
    entered.set_value();
    done.wait();
  });
  const auto command = [&](std::int32_t level, std::int32_t output) {
    const rtr_change_batch::ChangeBatch batch;
    return m_registry.AddNotify(OutputChange(output, 1, level));
  };
  ASSERT_EQ(command(kSaving, 1), sLxSuccess);
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  ASSERT_EQ(command(kOther, 2), sLxSuccess);
  std::int32_t received = 0;
  other->WaitForEvents(1, 3000, &received);
  EXPECT_EQ(received, 1) << "held back by another level's save";
  ASSERT_EQ(command(kSaving, 3), sLxSuccess);
  std::vector<std::int32_t> batches, outputs;
  ASSERT_EQ(saving->GetBatches(&batches, &outputs), S_OK);
  EXPECT_TRUE(outputs.empty()) << "delivered while its save was still awaited";
  pending = false;
  saved.set_value();
  ASSERT_EQ(saving->WaitForEvents(2, 10000, &received), S_OK);
  ASSERT_EQ(saving->GetBatches(&batches, &outputs), S_OK);
  EXPECT_EQ(outputs, (std::vector<std::int32_t>{1, 3}));
}

TEST_F(RtrNotifyProcess, ASlowSinkInOneProcessDoesNotDelayAnotherProcesssSink) {
  constexpr std::int32_t kSlowMs = 3000;
  auto slow = Subscriber(CLSID_LxNotifyTestSubscriber, 1, 10, kSlowMs);
  auto quick = Subscriber(CLSID_LxNotifyTestSubscriberB, 101, 10, 0);
  ASSERT_TRUE(slow && quick);
  const auto start = std::chrono::steady_clock::now();
  // Ten rounds of changes for both; the slow sink is stuck in its first call throughout.
  for (int round = 0; round < 10; ++round) {
    for (std::int32_t i = 0; i < 10; ++i) {
      m_registry.AddNotify(OutputChange(1 + i, round));
      m_registry.AddNotify(OutputChange(101 + i, round));
    }
    std::this_thread::sleep_for(10ms);  // separate bursts
  }
  std::int32_t received = 0;
  ASSERT_EQ(quick->WaitForEvents(100, 10000, &received), S_OK);
  const auto quickDone = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(received, 100);
  std::vector<std::int32_t> slowBatches, outputs;
  ASSERT_EQ(slow->GetBatches(&slowBatches, &outputs), S_OK);
  EXPECT_TRUE(slowBatches.empty()) << "the quick sink had everything before the slow one's first call returned";
  std::printf("quick sink: 100 changes in %lld ms while the slow sink spent %d ms in each call\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(quickDone).count()), kSlowMs);
  // The slow sink gets the rest in few calls once its first returns: nothing is lost.
  ASSERT_EQ(slow->WaitForEvents(100, 20000, &received), S_OK);
  EXPECT_EQ(received, 100);
  EXPECT_EQ(m_registry.LostCount(), 0u);
}

TEST_F(RtrNotifyProcess, AKilledSubscribersSinksAreDroppedAndOthersServedOn) {
  auto doomed = Subscriber(CLSID_LxNotifyTestSubscriber, 1, 5, 0);
  auto survivor = Subscriber(CLSID_LxNotifyTestSubscriberB, 1, 5, 0);
  ASSERT_TRUE(doomed && survivor);
  ASSERT_EQ(m_registry.SinkCount(), 2u);
  std::int32_t pid = 0;
  ASSERT_EQ(doomed->GetProcessID(&pid), S_OK);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Delivery to the dead process fails; the bus tells that its name is gone.
  const auto limit = std::chrono::steady_clock::now() + 10s;
  std::int32_t changes = 0;
  while (m_registry.SinkCount() > 1 && std::chrono::steady_clock::now() < limit) {
    m_registry.AddNotify(OutputChange(1 + changes++ % 5));
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(m_registry.SinkCount(), 1u);
  std::int32_t received = 0;
  ASSERT_EQ(survivor->WaitForEvents(changes, 10000, &received), S_OK);
  EXPECT_EQ(received, changes);
}

TEST_F(RtrNotifyProcess, NothingIsAcceptedAfterShutdownPending) {
  m_registry.ShutdownPendingNotify();
  EXPECT_EQ(m_registry.AddNotify(OutputChange(1)), sLxNotInitialized);
  LxDevNotifyData device{};
  EXPECT_EQ(m_registry.AddNotify(device), sLxNotInitialized);
  EXPECT_EQ(m_registry.RtrPortRegisterNotify(nullptr, {}), sLxNotInitialized);
}

}  // namespace
