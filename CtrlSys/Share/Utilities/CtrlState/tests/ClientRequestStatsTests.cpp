#include "Utilities/CtrlState/ClientRequestStats.h"

#include <gtest/gtest.h>

namespace {

// Records `count` requests `interval` ms apart starting after `start`; returns the last time.
std::uint32_t Feed(LxControllerClientRequestStats& stats, std::uint32_t start, std::uint32_t interval, int count) {
  std::uint32_t now = start;
  for (int i = 0; i < count; ++i) stats.RecordRequest(now += interval);
  return now;
}

TEST(ClientRequestStatsTest, ExpectedIntervalFollowsTheClientsPace) {
  struct Case {
    const char* what;
    std::uint32_t interval;
    int requests;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"too few intervals to judge", 20000, 24, 10000},
      // The mean divides by the intervals plus one: 25 intervals of 20000 ms give 19230.
      {"slower than 1.2 times: re-based", 20000, 25, 20000 * 25 / 26},
      {"within the band: kept", 11000, 60, 10000},
      {"much faster: re-based", 500, 25, 500 * 25 / 26},
  };
  for (const auto& c : cases) {
    LxControllerClientRequestStats stats(1000);
    const std::uint32_t last = Feed(stats, 1000, c.interval, c.requests);
    EXPECT_EQ(stats.ExpectedInterval(), c.expected) << c.what;
    EXPECT_EQ(stats.LastRequest(), last) << c.what;
  }
}

TEST(ClientRequestStatsTest, IntervalsAcrossTheTickWrapCount) {
  LxControllerClientRequestStats stats(0xFFFFF000u);
  Feed(stats, 0xFFFFF000u, 500, 25);  // wraps after the ninth request
  EXPECT_EQ(stats.ExpectedInterval(), 500u * 25 / 26);
}

}  // namespace
