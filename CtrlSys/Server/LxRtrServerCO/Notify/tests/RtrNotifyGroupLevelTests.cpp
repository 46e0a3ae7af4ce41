// Device records through the registry with the real local database object on the demo site:
// a source on a member level of the destination's group level is reported on the group level.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <iterator>
#include <mutex>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Com/Activation.h"
#include "Platform/Com/HResult.h"
#include "Server/LxRtrServerCO/Core/ChangeBatch.h"
#include "Server/LxRtrServerCO/Notify/RtrNotify.h"

LX_LINKED_CLASS(CLxLocalDB, CLSID_LxLocalDB, "LxLocalDBObj.LxLocalDB.1");

namespace {

using namespace std::chrono_literals;

// Keeps the records of its calls in the order they arrive and lets a test thread wait for them.
// The calls may come on another thread than the test's, so m_lock guards m_received, and
// m_failNext is atomic so that a test can arm it without the lock.
class CDevSink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& data, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      m_received.insert(m_received.end(), data.begin(), data.end());
    }
    // Sent after the inner block has released m_lock, so a woken waiter does not run straight into
    // a held mutex.
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    // The exchange makes the failure last for one call. By then the records are stored, so a batch
    // that the registry sees as timed out still counts in WaitFor().
    return m_failNext.exchange(false) ? RPC_E_TIMEOUT : S_OK;
  }
  void FailNextCall() { m_failNext = true; }
  HRESULT DevNotifyDisconnect(LxStatus*) override { return S_OK; }
  // Returns after ten seconds at the latest with a copy of whatever has come, which may be fewer
  // or more than n records: callers check the size before they index.
  std::vector<LxDevNotifyData> WaitFor(std::size_t n) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, 10s, [&] { return m_received.size() >= n; });
    return m_received;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LxDevNotifyData> m_received;
  std::atomic<bool> m_failNext{false};
};

// Device 33 is named twice, as the device of the request and as the destination. A test that wants
// another destination has to change both.
LxDevNotifyData Crosspoint(std::int32_t srcVl, std::int32_t dstVl) {
  LxDevNotifyData d{};
  d.oNotifyRequest = {33, dncLxXPT};
  d.lSrcDevID = 5;
  d.lSrcVLID = srcVl;
  d.lDstDevID = 33;
  d.lDstVLID = dstVl;
  return d;
}

// The demo site with group level 50 of the audio levels 2 and 3; null when it cannot be built.
std::unique_ptr<lx::demo::testing::TestSite> SiteWithAudioGroup() {
  std::string skip, error;
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  // The membership rows pair a group with a member: 50 has the levels 2 and 3. Level 1 stays
  // outside, and the tests use it as the source that must not be translated.
  const lx::demo::testing::TableRows groups = {{"VirtualLevel", {{50, "AUDIO GROUP"}}},
                                              {"VirtualLevelGroup", {{50, 2}, {50, 3}}}};
  // A missing site is caught by the left operand before it would be dereferenced. ADD_FAILURE()
  // does not end the test, so callers check for null themselves.
  if (!site || lx::demo::testing::TestSite::InsertRows(*site->OpenOwner(), groups, &error) != S_OK) {
    ADD_FAILURE() << skip << error;
    return nullptr;
  }
  return site;
}

TEST(RtrNotifyGroupLevel, ASourceOnAMemberLevelIsReportedOnTheGroupLevel) {
  const auto site = SiteWithAudioGroup();
  ASSERT_TRUE(site);
  CRtrNotify registry(nullptr);
  ASSERT_EQ(registry.Initialize(), sLxSuccess);
  auto sink = MakeComObject<CDevSink>();
  ASSERT_EQ(registry.DevRegisterNotify(sink.Get(), {{33, dncLxXPT}}), sLxSuccess);
  LxDevNotifyData member = Crosspoint(2, 50);
  LxDevNotifyData other = Crosspoint(1, 50);
  // One after the other: in one burst the second would supersede the first.
  ASSERT_EQ(registry.AddNotify(member), sLxSuccess);
  ASSERT_EQ(sink->WaitFor(1).size(), 1u);
  ASSERT_EQ(registry.AddNotify(other), sLxSuccess);
  EXPECT_EQ(member.lSrcVLID, 50) << "the caller's record too";
  const auto received = sink->WaitFor(2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].lSrcVLID, 50);
  EXPECT_EQ(received[1].lSrcVLID, 1) << "level 1 is no member of group 50";
  registry.Shutdown();
}

// Within one command the database's answers are remembered per pair of levels; each record still
// gets the answer of its own pair.
TEST(RtrNotifyGroupLevel, EachRecordOfACommandGetsTheAnswerOfItsOwnLevels) {
  const auto site = SiteWithAudioGroup();
  ASSERT_TRUE(site);
  CRtrNotify registry(nullptr);
  ASSERT_EQ(registry.Initialize(), sLxSuccess);
  auto sink = MakeComObject<CDevSink>();
  const struct {
    // Three pairs of levels come twice with others in between (2/50 for 33 and 36, 1/50 for 34 and
    // 38, 3/50 for 35 and 39), so a remembered answer is asked for again after different ones.
    // Destination 37 is on level 3, a member and not the group, so its source stays on level 2.
    std::int32_t destination, srcVl, dstVl, told;
  } cases[] = {{33, 2, 50, 50}, {34, 1, 50, 1}, {35, 3, 50, 50}, {36, 2, 50, 50},
               {37, 2, 3, 2},   {38, 1, 50, 1}, {39, 3, 50, 50}};
  std::vector<DevNotifyRequest> requests;
  for (const auto& c : cases) requests.push_back({c.destination, dncLxXPT});
  ASSERT_EQ(registry.DevRegisterNotify(sink.Get(), requests), sLxSuccess);
  {
    // Lives only for this block: the command has to end before the test waits for its records.
    const rtr_change_batch::ChangeBatch command;
    for (const auto& c : cases) {
      LxDevNotifyData record = Crosspoint(c.srcVl, c.dstVl);
      // Each record has a destination of its own, so none supersedes another within the command
      // and all seven are expected.
      record.oNotifyRequest.lDevID = record.lDstDevID = c.destination;
      ASSERT_EQ(registry.AddNotify(record), sLxSuccess);
      EXPECT_EQ(record.lSrcVLID, c.told) << "destination " << c.destination;
    }
  }
  const auto received = sink->WaitFor(std::size(cases));
  ASSERT_EQ(received.size(), std::size(cases));
  for (std::size_t i = 0; i < received.size(); ++i) {
    EXPECT_EQ(received[i].lDstDevID, cases[i].destination);
    EXPECT_EQ(received[i].lSrcVLID, cases[i].told) << "destination " << cases[i].destination;
  }
  registry.Shutdown();
}

// A subscriber whose batch timed out is sent the state of its own devices, on the group level too.
TEST(RtrNotifyGroupLevel, ASubscriberThatLostABatchIsSentTheStateOfItsDevices) {
  const auto site = SiteWithAudioGroup();
  ASSERT_TRUE(site);
  CRtrNotify registry(nullptr);
  ASSERT_EQ(registry.Initialize(), sLxSuccess);
  registry.SetStateReporter([](CRtrChangeSink& to) {
    // Source device 6 tells the reported state from the lost change, which has source device 5.
    // The record for device 34 has no subscriber here and must not arrive.
    LxDevNotifyData now = Crosspoint(2, 50);
    now.lSrcDevID = 6;
    LxDevNotifyData elsewhere = Crosspoint(2, 50);
    elsewhere.oNotifyRequest.lDevID = elsewhere.lDstDevID = 34;
    to.AddNotify(now);
    to.AddNotify(elsewhere);
  });
  auto sink = MakeComObject<CDevSink>();
  ASSERT_EQ(registry.DevRegisterNotify(sink.Get(), {{33, dncLxXPT}}), sLxSuccess);
  // Armed before the change is added, so the call that carries it is the one that fails. The sink
  // keeps that record as received[0], and the state sent afterwards is received[1].
  sink->FailNextCall();
  LxDevNotifyData lost = Crosspoint(1, 50);
  ASSERT_EQ(registry.AddNotify(lost), sLxSuccess);
  const auto received = sink->WaitFor(2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].lDstDevID, 33) << "only the device it registered for";
  EXPECT_EQ(received[1].lSrcDevID, 6);
  EXPECT_EQ(received[1].lSrcVLID, 50);
  registry.SetStateReporter({});
  registry.Shutdown();
}

}  // namespace
