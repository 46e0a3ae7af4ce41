// For the tests that bring up a whole controller under an outside controller: the distributor
// killed (SIGKILL, as a crash leaves it) and started again by the master, a take made the way
// an operator client makes it, through the client protocol of the distributor that came back,
// and whether two of the controller's processes reach each other over a direct link.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DirectLinkPeers.h"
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

// Waits (at most `limit`) until the process of program `peer` is linked directly to the process
// of program `offerer` (over the direct socket `offerer` offers): their calls to each other, in
// both directions, bypass the bus daemon.
inline void ExpectDirectlyLinked(const std::string& binDir, const std::string& offerer, const std::string& peer,
                                 std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int offererPid = 0, peerPid = 0;
  std::set<pid_t> linked;
  do {
    offererPid = lx::run::PidOfProgram(binDir, offerer);
    peerPid = lx::run::PidOfProgram(binDir, peer);
    linked = offererPid > 0 ? lx::bus::testing::DirectPeersOf(offererPid) : std::set<pid_t>{};
    if (peerPid > 0 && linked.count(peerPid) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  std::string names;
  for (const pid_t other : linked) names += " " + std::to_string(other);
  ADD_FAILURE() << peer << " (pid " << peerPid << ") is not linked directly to " << offerer << " (pid " << offererPid
                << "), whose peers are:" << (names.empty() ? " none" : names);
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
