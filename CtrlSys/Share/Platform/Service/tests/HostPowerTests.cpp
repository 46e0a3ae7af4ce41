#include "Platform/Service/HostPower.h"

#include <gtest/gtest.h>

namespace lx {
namespace {

// Only the refusal can be tried: on a host that systemd runs the request would be carried out.
TEST(HostPower, HostWithoutSystemdRefusesToGoDown) {
  if (SystemdRuns()) GTEST_SKIP() << "systemd runs here: the host would really restart";
  for (const HostShutdown how : {HostShutdown::kRestart, HostShutdown::kPowerOff}) {
    const ServiceControlResult result = ShutDownHost(how);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "systemd does not run on this host");
  }
}

}  // namespace
}  // namespace lx
