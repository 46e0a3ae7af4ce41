/*
 * Pins the exact texts GetStatusShortText returns, misspellings included, so that a changed string
 * fails here.
 */
#include "Server/LxRtrServerCO/Core/StatusShortText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatusShortText, TextsAsTheyHaveAlwaysRead) {
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "Success"},        {28, "Router Offline"},        {36, "Uknown COM Error"},
      {37, "Invalid Phsical Level"}, {38, "Souce Locked"}, {82, "Not Initialized"},
      {87, "Shutting Down"}, {117, "Incompatible Port Types"},
  };
  for (const auto& [status, text] : cases) EXPECT_STREQ(GetStatusShortText(status), text) << status;
}

// Gaps such as 17 and 48, and values beyond either end such as -1 and 118, give an empty string,
// not null.
TEST(StatusShortText, ValuesWithoutATextAndOutsideTheTableAreEmpty) {
  for (std::int32_t status : {17, 29, 48, 75, 76, 100, 104, 105, -1, 118, 100000}) {
    EXPECT_STREQ(GetStatusShortText(status), "") << status;
  }
}

}  // namespace
