/*
 * Reads another process's capability sets from its /proc status, and switches one effective
 * capability of the caller off for a scope. The switch reads the current sets, changes a single
 * bit and writes everything back, so the other capabilities stay as they were.
 */
#include "Platform/Sys/testutils/ProcessCapabilities.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>

namespace lx::testing {

namespace {

// Sets or clears the capability in the effective set (set only where it is permitted).
void SetEffective(int capability, bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  // The sets span two 32-bit words: capability 13 is bit 13 of word 0, capability 38 is bit 6 of
  // word 1.
  const unsigned bit = 1u << (capability % 32);
  __user_cap_data_struct& word = data[capability / 32];
  word.effective = on ? word.effective | (word.permitted & bit) : word.effective & ~bit;
  ::syscall(SYS_capset, &header, data);
}

}  // namespace

WithoutEffectiveCapability::WithoutEffectiveCapability(int capability) : m_capability(capability) {
  SetEffective(m_capability, false);
}

WithoutEffectiveCapability::~WithoutEffectiveCapability() { SetEffective(m_capability, true); }

std::optional<ProcessCapabilities> CapabilitiesOf(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  ProcessCapabilities sets;
  std::uint64_t noNewPrivileges = 0;
  struct Line {
    const char* name;
    std::uint64_t* value;
    bool seen;
  } lines[] = {{"CapEff:", &sets.effective, false},
               {"CapPrm:", &sets.permitted, false},
               {"CapBnd:", &sets.bounding, false},
               {"CapAmb:", &sets.ambient, false},
               {"NoNewPrivs:", &noNewPrivileges, false}};
  std::string name;
  std::string value;
  while (status >> name >> value) {
    for (Line& line : lines) {
      if (name != line.name) continue;
      *line.value = std::stoull(value, nullptr, 16);
      line.seen = true;
    }
    // Drops the remaining values of lines such as Uid, which would otherwise be taken for the next
    // name.
    status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  // A process that is gone gives no lines at all, so its sets come back as nothing and not as
  // zeros.
  for (const Line& line : lines) {
    if (!line.seen) return std::nullopt;
  }
  sets.noNewPrivileges = noNewPrivileges != 0;
  return sets;
}

}  // namespace lx::testing
