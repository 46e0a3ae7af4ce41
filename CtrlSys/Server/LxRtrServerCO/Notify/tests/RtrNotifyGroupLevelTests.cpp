// Device records through the registry with the real local database object on the demo site:
// a source on a member level of the destination's group level is reported on the group level.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Database/testutils/TestSite.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Com/Activation.h"
#include "Server/LxRtrServerCO/Notify/RtrNotify.h"

LX_LINKED_CLASS(CLxLocalDB, CLSID_LxLocalDB, "LxLocalDBObj.LxLocalDB.1");

namespace {

using namespace std::chrono_literals;

class CDevSink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& data, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      m_received.insert(m_received.end(), data.begin(), data.end());
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus*) override { return S_OK; }
  std::vector<LxDevNotifyData> WaitFor(std::size_t n) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, 10s, [&] { return m_received.size() >= n; });
    return m_received;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LxDevNotifyData> m_received;
};

LxDevNotifyData Crosspoint(std::int32_t srcVl, std::int32_t dstVl) {
  LxDevNotifyData d{};
  d.oNotifyRequest = {33, dncLxXPT};
  d.lSrcDevID = 5;
  d.lSrcVLID = srcVl;
  d.lDstDevID = 33;
  d.lDstVLID = dstVl;
  return d;
}

TEST(RtrNotifyGroupLevel, ASourceOnAMemberLevelIsReportedOnTheGroupLevel) {
  std::string skip, error;
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  const lx::demo::testing::TableRows groups = {{"VirtualLevel", {{50, "AUDIO GROUP"}}},
                                              {"VirtualLevelGroup", {{50, 2}, {50, 3}}}};
  ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*site->OpenOwner(), groups, &error), S_OK) << error;

  CRtrNotify registry(nullptr);
  ASSERT_EQ(registry.Initialize(), sLxSuccess);
  auto sink = MakeComObject<CDevSink>();
  ASSERT_EQ(registry.DevRegisterNotify(sink.Get(), {{33, dncLxXPT}}), sLxSuccess);
  LxDevNotifyData member = Crosspoint(2, 50);
  LxDevNotifyData other = Crosspoint(1, 50);
  ASSERT_EQ(registry.AddNotify(member), sLxSuccess);
  ASSERT_EQ(registry.AddNotify(other), sLxSuccess);
  EXPECT_EQ(member.lSrcVLID, 50) << "the caller's record too";
  const auto received = sink->WaitFor(2);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].lSrcVLID, 50);
  EXPECT_EQ(received[1].lSrcVLID, 1) << "level 1 is no member of group 50";
  registry.Shutdown();
}

}  // namespace
