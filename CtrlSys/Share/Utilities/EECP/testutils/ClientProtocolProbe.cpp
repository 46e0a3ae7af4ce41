/*
 * Polls a controller's client-protocol port until a client gets both a software version and a
 * successful crosspoint read, or the time limit passes.
 */
#include "ClientProtocolProbe.h"

#include <array>
#include <thread>
#include <vector>

#include "Utilities/EECP/EECPProtocolClient.h"

namespace lx::eecp::testing {

namespace {

bool ServesAsActive(CEECPProtocolClient& probe) {
  std::array<std::uint32_t, 10> version{};
  if (!probe.IsConnected() || probe.GetSoftwareVersion(version) != sLxSuccess) return false;
  std::vector<LxOutputXPT> xpts;
  LxStatus status = sLxFailed;
  // Both results are needed: the call can return S_OK while the status reports that the read
  // failed.
  return SUCCEEDED(probe.GetXPTForOutputs({LxRtrPort2{1, 1}}, &xpts, &status)) && status == sLxSuccess;
}

}  // namespace

bool WaitUntilServedAsActive(std::uint32_t address, std::uint16_t port, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // A new client for each try, so a failed connection does not carry over.
    CEECPProtocolClient probe(address, port);
    if (ServesAsActive(probe)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

}  // namespace lx::eecp::testing
