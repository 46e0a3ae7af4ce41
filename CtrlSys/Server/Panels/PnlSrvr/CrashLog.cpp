/*
 * Turns a fatal signal or an uncaught exception into a short text report on disk. InstallCrashLog
 * hooks both; each handler maps its cause to a code, and WriteReport formats it through
 * FormatFaultReport into a stack buffer and writes it with plain system calls. Nothing on the
 * signal path allocates, since the heap may be unusable at the moment of a fault.
 */
#include "CrashLog.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <exception>

namespace lx::panel {

namespace {

constexpr const char* kFileName = "Win32Fault.log";
constexpr const char* kStars = "****************************************************\n";

// Appends without allocating; stops at the end of the buffer.
class Writer {
 public:
  Writer(char* out, std::size_t size) : m_out(out), m_size(size) {}
  Writer& Text(const char* text) {
    while (*text != '\0' && m_length < m_size) m_out[m_length++] = *text++;
    return *this;
  }
  Writer& Hex(std::uintptr_t value, int digits) {
    // Two digits for each byte of the value and the terminator, so `digits` may be at most 16 with
    // a 64-bit value.
    char text[2 * sizeof value + 1];
    // Filled from the last digit backwards, which gives the leading zeros: 0x2A with 4 digits
    // becomes "002A".
    for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = "0123456789ABCDEF"[value & 0xF];
    text[digits] = '\0';
    return Text(text);
  }
  std::size_t Length() const { return m_length; }

 private:
  char* m_out;
  std::size_t m_size;
  std::size_t m_length = 0;
};

const char* FaultText(std::uint32_t code) {
  switch (code) {
    case kFaultAccessViolation: return "ACCESS VIOLATION";
    case kFaultMisalignment: return "DATATYPE MISALIGNMENT";
    case kFaultDivideByZero: return "FLT DIVIDE BY ZERO";
    // An uncaught exception and an illegal instruction both end here, so only the code in the
    // report tells them apart.
    default: return "(unknown)";
  }
}

std::uint32_t FaultCode(int signal) {
  switch (signal) {
    case SIGSEGV: return kFaultAccessViolation;
    case SIGBUS: return kFaultMisalignment;
    case SIGFPE: return kFaultDivideByZero;
    default: return 0xC000001Du;  // an illegal instruction
  }
}

void WriteReport(std::uint32_t code, const void* address) {
  // The report stays under 300 characters, so it fits whole.
  char report[512];
  const std::size_t length = FormatFaultReport(code, address, 0, report, sizeof report);
  const int fd = ::open(kFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, report, length);
  ::close(fd);
}

// Writes the report, then lets the signal end the process as it would have without the log.
void OnFault(int signal, siginfo_t* info, void*) {
  WriteReport(FaultCode(signal), info != nullptr ? info->si_addr : nullptr);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void OnTerminate() {
  WriteReport(kFaultUncaughtException, nullptr);
  // Raises SIGABRT, which InstallCrashLog leaves alone, so the report just written is not replaced
  // by a second one.
  std::abort();
}

}  // namespace

// The text in `out` gets no terminator; callers must go by the returned length, which never
// exceeds `size`.
std::size_t FormatFaultReport(std::uint32_t code, const void* address, std::uint32_t flags, char* out,
                              std::size_t size) {
  Writer w(out, size);
  w.Text(kStars).Text("*** A Program Fault occurred:\n");
  w.Text("*** Error code ").Hex(code, 8).Text(": ").Text(FaultText(code)).Text("\n");
  w.Text(kStars);
  w.Text("***   Address: ").Hex(reinterpret_cast<std::uintptr_t>(address), 2 * sizeof(void*)).Text("\n");
  w.Text("***     Flags: ").Hex(flags, 8).Text("\n");
  return w.Length();
}

void InstallCrashLog() {
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  // SA_SIGINFO hands OnFault the faulting address. SA_RESETHAND restores the default action on
  // entry, so a second fault of the same kind inside the handler ends the process instead of
  // looping.
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(signal, &action, nullptr);
  std::set_terminate(OnTerminate);
}

}  // namespace lx::panel
