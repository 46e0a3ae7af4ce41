// The capability sets of a process as its /proc status shows them, for tests that check what a
// starter gave the programs it started.
#pragma once

#include <cstdint>
#include <optional>

namespace lx::testing {

// Each set a mask with bit N for capability N.
struct ProcessCapabilities {
  std::uint64_t effective = 0;
  std::uint64_t permitted = 0;
  std::uint64_t bounding = 0;
  std::uint64_t ambient = 0;
  bool noNewPrivileges = false;  // nothing it runs can gain a capability or an account
};

// Nothing when the process is gone or its status lacks one of these lines.
std::optional<ProcessCapabilities> CapabilitiesOf(int pid);

}  // namespace lx::testing
