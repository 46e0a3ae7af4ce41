// Takes and crosspoint read-backs on the demo site's video level through the distributor, for
// the tests that bring up a whole controller. The distributor is found over the bus in use.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "Interfaces/LxDistributorCO.h"
#include "Platform/Bus/Bus.h"

namespace lx::run::testing {

// Demo site: sources 1..32, destinations 33..64; video (level 1) on the virtual router.
inline constexpr std::int32_t kVideo = 1;
inline constexpr std::int32_t kOperator = 2;

inline void ConnectDistributor(ComPtr<ILxDevControl2Itf>* distributor) {
  ASSERT_EQ(CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_LOCAL_SERVER, ILxDevControl2Itf::kIid,
                             distributor->PutVoid()),
            S_OK);
}

// Waits (at most `limit`) until the router reports `src` on the video level of `dst`.
inline void ExpectVideoSource(std::int32_t dst, std::int32_t src, std::chrono::seconds limit = std::chrono::seconds(10)) {
  ComPtr<ILxDevControl2Itf> distributor;
  ASSERT_NO_FATAL_FAILURE(ConnectDistributor(&distributor));
  std::vector<LxDevDstXPTInfo> xpt;
  LxStatus status = sLxFailed;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    ASSERT_EQ(distributor->GetXPTForDsts({{dst, kVideo}}, &xpt, &status), S_OK);
    ASSERT_EQ(xpt.size(), 1u);
  } while (xpt[0].lSrcDevID != src && std::chrono::steady_clock::now() < deadline &&
           (std::this_thread::sleep_for(std::chrono::milliseconds(50)), true));
  EXPECT_EQ(xpt[0].lSrcDevID, src);
}

// One take on the video level of the destination through the distributor: the status of its
// entry.
inline void TakeOnVideo(std::int32_t dst, std::int32_t src, std::vector<LxStatus>* statuses) {
  ComPtr<ILxDevControl2Itf> distributor;
  ASSERT_NO_FATAL_FAILURE(ConnectDistributor(&distributor));
  LxDevTakeData2 take{};
  take.lDstVLID = kVideo;
  take.lSrcDevID = src;
  take.lSrcVLID = kVideo;
  LxStatus status = sLxFailed;
  ASSERT_EQ(distributor->TakeByMode(kOperator, dst, lxbFalse, {take}, statuses, &status), S_OK);
}

// The first take once the controller is ready: accepted at once, and read back once the router
// has switched.
inline void FirstTakeAndReadBack(std::int32_t dst, std::int32_t src) {
  std::vector<LxStatus> statuses;
  ASSERT_NO_FATAL_FAILURE(TakeOnVideo(dst, src, &statuses));
  ASSERT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  ExpectVideoSource(dst, src);
}

// A take, read back. After a router server was started again, the distributor's first call
// through its old reference may fail and make a new one: a failed take is made again.
inline void TakeAndReadBack(std::int32_t dst, std::int32_t src) {
  std::vector<LxStatus> statuses;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    ASSERT_NO_FATAL_FAILURE(TakeOnVideo(dst, src, &statuses));
  } while (statuses == std::vector<LxStatus>{sLxFailed} && std::chrono::steady_clock::now() < deadline &&
           (std::this_thread::sleep_for(std::chrono::milliseconds(100)), true));
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  ExpectVideoSource(dst, src);
}

}  // namespace lx::run::testing
