// For tests that bring up a controller: when its client-protocol port serves as the active
// controller. The port opens as the distributor's last start step, and it answers a few requests
// on a standby controller too and the rest only on the active one.
#pragma once

#include <chrono>
#include <cstdint>

namespace lx::eecp::testing {

// Waits until the port at `address` (host order) answers a version request and a crosspoint
// read as the active controller; false after `limit`.
bool WaitUntilServedAsActive(std::uint32_t address, std::uint16_t port, std::chrono::seconds limit);

}  // namespace lx::eecp::testing
