// The panel server's crash log: a fault that ends the process (an access violation, a bus
// error, an arithmetic fault, an exception nobody caught) is described in "Win32Fault.log" in
// the working directory, replaced at each crash, before the process ends as it would have.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lx::panel {

// The codes the log gives the faults.
inline constexpr std::uint32_t kFaultAccessViolation = 0xC0000005u;
inline constexpr std::uint32_t kFaultMisalignment = 0x80000002u;
inline constexpr std::uint32_t kFaultDivideByZero = 0xC000008Eu;
inline constexpr std::uint32_t kFaultUncaughtException = 0xE06D7363u;

// The report of one fault into `out` (no allocation: it runs in a signal handler); its length.
std::size_t FormatFaultReport(std::uint32_t code, const void* address, std::uint32_t flags, char* out,
                              std::size_t size);

// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and uncaught exceptions.
void InstallCrashLog();

}  // namespace lx::panel
