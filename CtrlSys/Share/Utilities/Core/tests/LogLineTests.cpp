/*
 * Checks that ComposeLogLine joins texts and numbers in the given order and adds no separators of
 * its own.
 */
#include "Utilities/Core/LogLine.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "Interfaces/LxTypes.h"

namespace lx {
namespace {

TEST(LogLine, TextsAndNumbersAreJoinedAsWritten) {
  const std::string name = "TL 7";
  EXPECT_EQ(ComposeLogLine({}), "");
  EXPECT_EQ(ComposeLogLine({"Tieline ", name, std::string_view(" at "), 0, "/", -12}), "Tieline TL 7 at 0/-12");
  // The extremes show that the sign and every digit survive, up to the twenty characters of the
  // largest unsigned and the smallest signed 64-bit value.
  EXPECT_EQ(ComposeLogLine({std::numeric_limits<std::int32_t>::min(), " ", std::numeric_limits<std::uint64_t>::max()}),
            "-2147483648 18446744073709551615");
  EXPECT_EQ(ComposeLogLine({std::numeric_limits<std::int64_t>::min()}), "-9223372036854775808");
  EXPECT_EQ(ComposeLogLine({"status ", sLxFailed}), "status " + std::to_string(static_cast<int>(sLxFailed)));
}

}  // namespace
}  // namespace lx
