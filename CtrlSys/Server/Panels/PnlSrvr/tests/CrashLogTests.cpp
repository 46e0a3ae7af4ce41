// The crash log's report of a fault.
#include <gtest/gtest.h>

#include "CrashLog.h"

namespace lx::panel {
namespace {

// Formats each fault into a caller's buffer and compares the whole text, so a change to the
// wording, digit widths or line order fails here.
TEST(CrashLogTest, ReportNamesTheFaultItsAddressAndFlags) {
  char out[512];
  const std::string stars(52, '*');
  struct Case {
    std::uint32_t code;
    const char* text;
  };
  for (const Case& c : {Case{kFaultAccessViolation, "C0000005: ACCESS VIOLATION"},
                        Case{kFaultMisalignment, "80000002: DATATYPE MISALIGNMENT"},
                        Case{kFaultDivideByZero, "C000008E: FLT DIVIDE BY ZERO"},
                        Case{kFaultUncaughtException, "E06D7363: (unknown)"}}) {
    // The text is cut at the returned length, so n must count exactly the characters written.
    const std::size_t n = FormatFaultReport(c.code, reinterpret_cast<const void*>(0x1234), 0, out, sizeof out);
    EXPECT_EQ(std::string(out, n), stars + "\n*** A Program Fault occurred:\n*** Error code " + c.text + "\n" + stars +
                                       "\n***   Address: 0000000000001234\n***     Flags: 00000000\n");
  }
  // The call is told 10 of the 512 bytes, and returns the clipped length.
  EXPECT_EQ(FormatFaultReport(kFaultAccessViolation, nullptr, 0, out, 10), 10u);  // never past the buffer
}

}  // namespace
}  // namespace lx::panel
