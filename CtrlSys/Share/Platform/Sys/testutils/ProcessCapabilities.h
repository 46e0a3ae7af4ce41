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

// While it lives, the calling process does without one capability of its effective set (it may
// take it back: it stays permitted), as the system's programs, which do not hold it, do: a root
// test without CAP_NET_RAW meets the host's ICMP rule (net.ipv4.ping_group_range) as they do.
class WithoutEffectiveCapability {
 public:
  explicit WithoutEffectiveCapability(int capability);
  ~WithoutEffectiveCapability();
  WithoutEffectiveCapability(const WithoutEffectiveCapability&) = delete;
  WithoutEffectiveCapability& operator=(const WithoutEffectiveCapability&) = delete;

 private:
  const int m_capability;
};

}  // namespace lx::testing
