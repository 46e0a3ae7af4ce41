// What one burst of the registry hands to its subscribers: a crosspoint superseded within the
// burst is left out, everything else goes in the order it came.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <tuple>
#include <vector>

#include "Platform/Com/HResult.h"
#include "Server/LxRtrServerCO/Core/ChangeBatch.h"
#include "Server/LxRtrServerCO/Notify/RtrNotify.h"

namespace {

using namespace std::chrono_literals;

constexpr std::int32_t kLevel = 7;

// Collects what it is told, in order.
template <class Itf, class Record>
class CollectingSink : public ComObject<Itf> {
 public:
  std::vector<Record> WaitFor(std::size_t n) {
    return WaitUntil([n](const std::vector<Record>& received) { return received.size() >= n; });
  }
  // What it was told once `told` holds of it (10 s at most).
  template <class Told>
  std::vector<Record> WaitUntil(Told told) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, 10s, [&] { return told(m_received); });
    return m_received;
  }

 protected:
  HRESULT Receive(const std::vector<Record>& records, LxStatus* peStatus) {
    {
      std::lock_guard guard(m_lock);
      m_received.insert(m_received.end(), records.begin(), records.end());
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Record> m_received;
};

class PortSink : public CollectingSink<ILxRtrPortNotifySink4Itf, LxRtrNotifyData3> {
 public:
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& data, LxStatus* peStatus) override {
    return Receive(data, peStatus);
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus*) override { return S_OK; }
};

class DevSink : public CollectingSink<ILxDevNotifySink2Itf, LxDevNotifyData> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& data, LxStatus* peStatus) override {
    return Receive(data, peStatus);
  }
  HRESULT DevNotifyDisconnect(LxStatus*) override { return S_OK; }
};

LxRtrNotifyData3 Port(LxRtrNotifyCriteria criteria, std::int32_t output, std::int32_t input) {
  LxRtrNotifyData3 d{};
  d.lPhysLvlID = kLevel;
  d.eCriteria = criteria;
  d.lOutput = output;
  d.lInput = input;
  return d;
}

LxDevNotifyData Device(LxDevNotifyCriteria criteria, std::int32_t dst, std::int32_t vl, std::int32_t src) {
  LxDevNotifyData d{};
  d.oNotifyRequest = {dst, criteria};
  d.lSrcDevID = src;
  d.lSrcVLID = vl;
  d.lDstDevID = dst;
  d.lDstVLID = vl;
  return d;
}

class RtrNotifyBurst : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_registry.Initialize(), sLxSuccess);
    ASSERT_EQ(m_registry.RtrPortRegisterNotify(m_ports.Get(), {{kLevel, 1, rncLxOutputXPT},
                                                               {kLevel, 2, rncLxOutputXPT},
                                                               {kLevel, 1, rncLxOutputLPR},
                                                               {kLevel, 5, rncLxInputXPT}}),
              sLxSuccess);
    ASSERT_EQ(m_registry.DevRegisterNotify(m_devices.Get(), {{33, dncLxXPT}, {34, dncLxXPT}, {33, dncLxDstLPR}}),
              sLxSuccess);
  }
  void TearDown() override { m_registry.Shutdown(); }

  // Holds the thread in the save of a first change nobody registered for, so that what is added
  // meanwhile goes in its next burst; `open` lets it go on.
  void HoldTheThread(std::promise<void>& open) {
    auto entered = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = open.get_future().share();
    // The registry copies its gate: the flag stays outside; the promise and the future go with the
    // copy, as the thread may still be inside its wait when the test goes on.
    m_registry.SetDeliveryGate([this, entered, opened](const CRtrNotify::SaveSubjects&) {
      if (!m_first.exchange(false)) return;
      entered->set_value();
      opened.wait();
    });
    ASSERT_EQ(m_registry.AddNotify(Port(rncLxOutputXPT, 999, 1)), sLxSuccess);
    ASSERT_EQ(entered->get_future().wait_for(10s), std::future_status::ready);
  }
  // Adds `ports` and `devices` while the thread is held, so that they all go in its next burst.
  void InOneBurst(const std::vector<LxRtrNotifyData3>& ports, const std::vector<LxDevNotifyData>& devices) {
    std::promise<void> open;
    HoldTheThread(open);
    for (const LxRtrNotifyData3& r : ports) ASSERT_EQ(m_registry.AddNotify(r), sLxSuccess);
    for (LxDevNotifyData r : devices) ASSERT_EQ(m_registry.AddNotify(r), sLxSuccess);
    open.set_value();
  }

  using PortSeen = std::tuple<LxRtrNotifyCriteria, std::int32_t, std::int32_t>;  // criteria, output, input
  using DevSeen = std::tuple<LxDevNotifyCriteria, std::int32_t, std::int32_t, std::int32_t>;  // criteria, dst, vl, src
  // What the port sink was told once it holds `count` records.
  std::vector<PortSeen> PortsSeen(std::size_t count) {
    std::vector<PortSeen> seen;
    for (const LxRtrNotifyData3& r : m_ports->WaitFor(count)) seen.emplace_back(r.eCriteria, r.lOutput, r.lInput);
    return seen;
  }
  // What the device sink was told once it holds `count` records.
  std::vector<DevSeen> DevicesSeen(std::size_t count) {
    std::vector<DevSeen> seen;
    for (const LxDevNotifyData& r : m_devices->WaitFor(count))
      seen.emplace_back(r.oNotifyRequest.eCriteria, r.lDstDevID, r.lDstVLID, r.lSrcDevID);
    return seen;
  }

  std::atomic<bool> m_first{true};
  CRtrNotify m_registry{nullptr};
  ComPtr<PortSink> m_ports = MakeComObject<PortSink>();
  ComPtr<DevSink> m_devices = MakeComObject<DevSink>();
};

TEST_F(RtrNotifyBurst, EachCrosspointGoesAsItsLastOneOfTheBurstAndTheOtherChangesInTheirOrder) {
  InOneBurst({Port(rncLxOutputXPT, 1, 1), Port(rncLxOutputXPT, 2, 1), Port(rncLxInputXPT, 1, 5),
              Port(rncLxOutputXPT, 1, 2), Port(rncLxOutputLPR, 1, 2), Port(rncLxInputXPT, 3, 5),
              Port(rncLxOutputLPR, 1, 2), Port(rncLxOutputXPT, 1, 3)},
             {Device(dncLxXPT, 33, 1, 5), Device(dncLxXPT, 33, 2, 5), Device(dncLxDstLPR, 33, 1, 0),
              Device(dncLxXPT, 33, 1, 6), Device(dncLxXPT, 34, 1, 7), Device(dncLxDstLPR, 33, 1, 0)});
  const std::vector<PortSeen> ports = PortsSeen(6);
  // Output 1's first two crosspoints were superseded; input crosspoints and lock states all go.
  EXPECT_EQ(ports, (std::vector<PortSeen>{{rncLxOutputXPT, 2, 1},
                                          {rncLxInputXPT, 1, 5},
                                          {rncLxOutputLPR, 1, 2},
                                          {rncLxInputXPT, 3, 5},
                                          {rncLxOutputLPR, 1, 2},
                                          {rncLxOutputXPT, 1, 3}}));
  const std::vector<DevSeen> devices = DevicesSeen(5);
  // Destination 33 keeps its second level's crosspoint: only the same level supersedes.
  EXPECT_EQ(devices, (std::vector<DevSeen>{{dncLxXPT, 33, 2, 5},
                                           {dncLxDstLPR, 33, 1, 0},
                                           {dncLxXPT, 33, 1, 6},
                                           {dncLxXPT, 34, 1, 7},
                                           {dncLxDstLPR, 33, 1, 0}}));
}

TEST_F(RtrNotifyBurst, ACrosspointOfAnEarlierBurstIsToldThoughALaterOneChangesItAgain) {
  ASSERT_EQ(m_registry.AddNotify(Port(rncLxOutputXPT, 1, 1)), sLxSuccess);
  ASSERT_EQ(m_ports->WaitFor(1).size(), 1u);
  ASSERT_EQ(m_registry.AddNotify(Port(rncLxOutputXPT, 1, 2)), sLxSuccess);
  std::vector<std::int32_t> inputs;
  for (const LxRtrNotifyData3& r : m_ports->WaitFor(2)) inputs.push_back(r.lInput);
  EXPECT_EQ(inputs, (std::vector<std::int32_t>{1, 2}));
}

// The records of one change of the model (a record group) wait on its thread until the group ends,
// then go to each subscriber together, in their order.
TEST_F(RtrNotifyBurst, AGroupsRecordsLeaveWhenItEndsTogetherAndInTheirOrder) {
  std::mutex lock;
  std::vector<std::pair<bool, std::size_t>> bursts;  // device family, records handed over
  m_registry.SetBurstObserver([&](bool device, std::size_t records) {
    std::lock_guard guard(lock);
    bursts.emplace_back(device, records);
  });
  {
    const rtr_change_batch::RecordGroup group;
    for (const LxRtrNotifyData3& r : {Port(rncLxOutputLPR, 1, 1), Port(rncLxInputXPT, 1, 5), Port(rncLxOutputXPT, 2, 1),
                                      Port(rncLxOutputLPR, 1, 2)})
      ASSERT_EQ(m_registry.AddNotify(r), sLxSuccess);
    for (LxDevNotifyData r : {Device(dncLxXPT, 33, 1, 5), Device(dncLxDstLPR, 33, 1, 0), Device(dncLxXPT, 34, 1, 7)})
      ASSERT_EQ(m_registry.AddNotify(r), sLxSuccess);
    std::this_thread::sleep_for(50ms);
    std::lock_guard guard(lock);
    EXPECT_TRUE(bursts.empty()) << "nothing of the group leaves before it ends";
  }
  const std::vector<PortSeen> ports = PortsSeen(4);
  EXPECT_EQ(ports, (std::vector<PortSeen>{{rncLxOutputLPR, 1, 1},
                                          {rncLxInputXPT, 1, 5},
                                          {rncLxOutputXPT, 2, 1},
                                          {rncLxOutputLPR, 1, 2}}));
  const std::vector<DevSeen> devices = DevicesSeen(3);
  EXPECT_EQ(devices, (std::vector<DevSeen>{{dncLxXPT, 33, 1, 5}, {dncLxDstLPR, 33, 1, 0}, {dncLxXPT, 34, 1, 7}}));
  std::lock_guard guard(lock);
  EXPECT_EQ(bursts, (std::vector<std::pair<bool, std::size_t>>{{true, 3}, {false, 4}})) << "one burst for the group";
}

// A group's records keep the queue's bound: beyond it the oldest go, counted.
TEST_F(RtrNotifyBurst, AGroupBeyondTheQueuesBoundDropsItsOldestRecordsCounted) {
  constexpr std::size_t kOver = 3;
  std::promise<void> open;
  HoldTheThread(open);
  {
    const rtr_change_batch::RecordGroup group;
    for (std::size_t i = 0; i < CRtrNotify::kMaxQueuedRecords + kOver; ++i)
      ASSERT_EQ(m_registry.AddNotify(Port(rncLxOutputLPR, 1, static_cast<std::int32_t>(i))), sLxSuccess);
    EXPECT_EQ(m_registry.LostCount(), 0u) << "nothing is queued before the group ends";
  }
  EXPECT_EQ(m_registry.LostCount(), kOver);
  open.set_value();
  const auto newest = static_cast<std::int32_t>(CRtrNotify::kMaxQueuedRecords + kOver - 1);
  const std::vector<LxRtrNotifyData3> seen = m_ports->WaitUntil(
      [&](const std::vector<LxRtrNotifyData3>& received) { return !received.empty() && received.back().lInput == newest; });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().lInput, newest) << "the newest were kept";
  EXPECT_GE(seen.front().lInput, static_cast<std::int32_t>(kOver)) << "the oldest were dropped";
  // A subscriber whose deliveries were held up loses the oldest of what waits for it beyond its
  // own bound, counted too; one that kept up got every record the registry kept.
  if (m_registry.LostCount() == kOver) EXPECT_EQ(seen.front().lInput, static_cast<std::int32_t>(kOver));
}

// Records dropped before their dispatch never reach the subscribers, who cannot tell which of
// theirs were among them: every subscriber is then sent the current state of what it registered
// for (and only that).
TEST_F(RtrNotifyBurst, RecordsDroppedBeforeTheirDispatchBringEverySubscriberTheCurrentState) {
  m_registry.SetStateReporter([](CRtrChangeSink& to) {
    to.AddNotify(Port(rncLxOutputXPT, 1, 42));   // registered for
    to.AddNotify(Port(rncLxOutputXPT, 77, 42));  // not registered for
  });
  std::promise<void> open;
  HoldTheThread(open);
  {
    const rtr_change_batch::RecordGroup group;
    // Of an output nobody registered for: only the registry's own queue overflows.
    for (std::size_t i = 0; i <= CRtrNotify::kMaxQueuedRecords; ++i)
      ASSERT_EQ(m_registry.AddNotify(Port(rncLxOutputLPR, 500, static_cast<std::int32_t>(i))), sLxSuccess);
  }
  ASSERT_EQ(m_registry.LostCount(), 1u);
  open.set_value();
  const auto resent = [](const std::vector<LxRtrNotifyData3>& seen) {
    return std::any_of(seen.begin(), seen.end(),
                       [](const LxRtrNotifyData3& r) { return r.eCriteria == rncLxOutputXPT && r.lOutput == 1 && r.lInput == 42; });
  };
  const std::vector<LxRtrNotifyData3> seen = m_ports->WaitUntil(resent);
  EXPECT_TRUE(resent(seen)) << "the subscriber was not sent the current state";
  for (const LxRtrNotifyData3& r : seen) EXPECT_NE(r.lOutput, 77) << "only what it registered for";
  m_registry.SetStateReporter({});
}

}  // namespace
