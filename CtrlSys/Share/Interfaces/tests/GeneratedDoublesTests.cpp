// The generated test doubles: the not-implemented base and the recording sink.
#include <gtest/gtest.h>

#include <thread>

#include "Interfaces/LxDistributorCODoubles.h"
#include "Interfaces/LxRoutingDoubles.h"

namespace {

using namespace std::chrono_literals;

class Sink : public ComObject<lx::testing::RecordingLxDevNotifySink2Itf> {};

// Overrides a single method, so one object shows both an answer of its own and the inherited ones.
class OnlySalvos : public ComObject<lx::testing::ILxDevControl2ItfNotImpl> {
 public:
  HRESULT ExecuteSalvo(std::int32_t, LxBoolean, std::int32_t, IUnknown*, LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }
};

TEST(GeneratedDoubles, NotImplementedBaseAnswersEveryMethodATestLeavesAlone) {
  ComPtr<OnlySalvos> control = MakeComObject<OnlySalvos>();
  std::vector<LxStatus> statuses;
  std::vector<LxLPRInfo> infos;
  std::vector<LxDevDstXPTInfo> crosspoints;
  LxStatus status = sLxFailed;
  EXPECT_EQ(control->TakeByMode(1, 2, lxbFalse, {}, &statuses, &status), E_NOTIMPL);
  EXPECT_EQ(control->SetLockProtect(1, {}, &statuses, &status), E_NOTIMPL);
  EXPECT_EQ(control->GetLockProtectInfo({}, &infos, &status), E_NOTIMPL);
  EXPECT_EQ(control->GetXPTForDsts({}, &crosspoints, &status), E_NOTIMPL);
  EXPECT_EQ(control->GetPreviousXPTInfo({}, &crosspoints, &status), E_NOTIMPL);
  EXPECT_EQ(control->ExecuteSalvo(1, lxbFalse, 7, nullptr, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  ComPtr<ILxDevControl2Itf> asked;
  EXPECT_EQ(control->QueryInterface(ILxDevControl2Itf::kIid, asked.PutVoid()), S_OK);
}

TEST(GeneratedDoubles, RecordingSinkKeepsEveryCallOfEveryThreadInOrder) {
  ComPtr<Sink> sink = MakeComObject<Sink>();
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop goes on changing it while the thread runs.
    senders.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        LxDevNotifyData data{};
        // The id carries the sender and the call's place: call 7 of thread 2 sends 2007, split
        // again below into 2007 / 1000 = 2 and 2007 % 1000 = 7. This holds only while kCalls is at
        // most 1000.
        data.lSrcDevID = t * 1000 + i;
        LxStatus status = sLxFailed;
        ASSERT_EQ(sink->DevNotifyEvent({data}, &status), S_OK);
        ASSERT_EQ(status, sLxSuccess);
      }
    });
  }
  ASSERT_TRUE(sink->WaitForCalls(kThreads * kCalls, 10s));
  for (std::thread& sender : senders) sender.join();
  LxStatus status = sLxFailed;
  ASSERT_EQ(sink->DevNotifyDisconnect(&status), S_OK);
  EXPECT_EQ(status, sLxSuccess);

  const auto events = sink->DevNotifyEventCalls();
  ASSERT_EQ(events.size(), std::size_t{kThreads * kCalls});
  // Threads may interleave in any way, so order is checked within each thread, against the index
  // expected next from it. Together with the total of 4 * 50 = 200, this also rules out lost and
  // doubled calls.
  std::vector<int> nextOfThread(kThreads, 0);
  for (const auto& event : events) {
    ASSERT_EQ(event.poNotifyData.size(), 1u);
    const int id = event.poNotifyData[0].lSrcDevID;
    EXPECT_EQ(id % 1000, nextOfThread[id / 1000]++) << "a thread's calls out of order";
  }
  EXPECT_EQ(sink->DevNotifyDisconnectCalls().size(), 1u);
  // 200 events and one disconnect make 201 calls, so a wait for 202 has to run out its 10 ms and
  // answer false.
  EXPECT_FALSE(sink->WaitForCalls(kThreads * kCalls + 2, 10ms)) << "more calls than arrived";
}

}  // namespace
