// A device take from this process over the bus through the distributor into the real router
// server and its virtual router, with the controller-state service telling the router server
// that this controller is active. Everything runs in a network namespace of the test's own
// (root only), so that UDP port 6557 is theirs alone: the private bus, the service (a single
// controller), the database server, the distributor and the router server, both started on
// demand and initialised by this test as the system master would, on the demo site on SQLite.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Interfaces/LxDistributorCO.h"
#include "SingleControllerRig.h"

namespace {

using namespace std::chrono_literals;

// Demo site: sources 1..32 and destinations 33..64; video (level 1) on the virtual router 1.
constexpr std::int32_t kVideo = 1, kNoSuchLevel = 9;
constexpr std::int32_t kOperator = 2;

LxDevTakeData2 Take(std::int32_t dstLevel, std::int32_t srcDev, std::int32_t srcLevel) {
  LxDevTakeData2 take{};
  take.lDstVLID = dstLevel;
  take.lSrcDevID = srcDev;
  take.lSrcVLID = srcLevel;
  return take;
}

class DevSink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& changes, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      m_changes.insert(m_changes.end(), changes.begin(), changes.end());
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // True once a crosspoint change of `dst` on the video level to `src` has arrived.
  bool WaitForXpt(std::int32_t dst, std::int32_t src) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, 10s, [&] {
      return std::any_of(m_changes.begin(), m_changes.end(), [&](const LxDevNotifyData& c) {
        return c.oNotifyRequest.eCriteria == dncLxXPT && c.lDstDevID == dst && c.lDstVLID == kVideo &&
               c.lSrcDevID == src && c.lSrcVLID == kVideo;
      });
    });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LxDevNotifyData> m_changes;
};

class DistributorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bool skip = false;
    const std::string error = m_rig.Start(&skip);
    if (skip) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    m_devControl = m_rig.DevControl();
  }

  lx::distributor::testing::SingleControllerRig m_rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM,
                                                       LX_CTRLSTATE_SERVICE_PROGRAM,
                                                       {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  ILxDevControl2Itf* m_devControl = nullptr;
};

TEST_F(DistributorEndToEnd, DeviceTakesSwitchTheVirtualRouterAndReachTheSinkOfTheCaller) {
  ComPtr<ILxDevNotifySource2Itf> source;
  ASSERT_EQ(m_devControl->QueryInterface(ILxDevNotifySource2Itf::kIid, source.PutVoid()), S_OK);
  auto sink = MakeComObject<DevSink>();
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(source->DevRegisterNotify(sink.Get(), {{33, dncLxXPT}, {34, dncLxXPT}}, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);

  struct Case {
    std::int32_t dst;
    std::vector<LxDevTakeData2> takes;
    std::vector<LxStatus> statuses;
    std::int32_t videoSource;  // the destination's source on the video level afterwards
  };
  const Case cases[] = {
      {33, {Take(kVideo, 5, kVideo)}, {sLxSuccess}, 5},
      {33, {Take(kNoSuchLevel, 5, kVideo), Take(kVideo, 7, kVideo)}, {sLxInvalidLevel, sLxSuccess}, 7},
      {34, {Take(kVideo, 12, kVideo)}, {sLxSuccess}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("destination " + std::to_string(c.dst) + " from " + std::to_string(c.videoSource));
    std::vector<LxStatus> statuses;
    status = sLxUnknownSWError;
    ASSERT_EQ(m_devControl->TakeByMode(kOperator, c.dst, lxbFalse, c.takes, &statuses, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_TRUE(sink->WaitForXpt(c.dst, c.videoSource)) << "no change reached the sink registered through the distributor";
    std::vector<LxDevDstXPTInfo> xpt;
    ASSERT_EQ(m_devControl->GetXPTForDsts({{c.dst, kVideo}}, &xpt, &status), S_OK);
    ASSERT_EQ(xpt.size(), 1u);
    EXPECT_EQ(xpt[0].lSrcDevID, c.videoSource);
    EXPECT_EQ(xpt[0].lSrcVLID, kVideo);
  }
}

}  // namespace
