// For the tests that bring up a whole controller under an outside controller: the distributor
// killed (SIGKILL, as a crash leaves it) and started again by the master, and a take made the way
// an operator client makes it, through the client protocol of the distributor that came back.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DistributorTakes.h"
#include "StartupWatch.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace lx::testing {

// Kills the distributor of `binDir` and waits (at most `limit`) until another process of it runs.
inline void KillDistributorUntilItIsBack(const std::string& binDir, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const int killed = lx::run::PidOfProgram(binDir, "LxDistributorCO");
  ASSERT_GT(killed, 0);
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int now = killed;
  while ((now == killed || now == 0) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    now = lx::run::PidOfProgram(binDir, "LxDistributorCO");
  }
  ASSERT_NE(now, killed) << "the distributor was not started again";
  ASSERT_NE(now, 0) << "the distributor was not started again";
}

// A take on the video level through the client protocol (port 9193), tried until the distributor
// serves it (at most `limit`): the status of its entry.
inline void TakeOverClientProtocol(std::int32_t dst, std::int32_t src, LxStatus* result,
                                   std::chrono::seconds limit = std::chrono::seconds(60)) {
  LxDevTakeData2 take{};
  take.lDstVLID = lx::run::testing::kVideo;
  take.lSrcDevID = src;
  take.lSrcVLID = lx::run::testing::kVideo;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  HRESULT hr = E_FAIL;
  std::vector<LxStatus> statuses;
  do {
    CEECPProtocolClient client(0x7F000001u, CEECPProtocolClient::kDefaultPort);
    LxStatus status = sLxFailed;
    statuses.clear();
    hr = client.TakeByMode(lx::run::testing::kOperator, dst, lxbFalse, {take}, &statuses, &status);
    if (SUCCEEDED(hr) && status == sLxSuccess && statuses.size() == 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  } while (std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(hr, S_OK) << "no take through the client protocol";
  ASSERT_EQ(statuses.size(), 1u);
  *result = statuses[0];
}

}  // namespace lx::testing
