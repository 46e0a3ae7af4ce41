#include "StartRetry.h"

#include <gtest/gtest.h>

#include <vector>

namespace lx::master {
namespace {

using namespace std::chrono_literals;
using Clock = StartRetry::Clock;

// A component whose every start fails, tried at each round (every 5 ms, as during the start-up)
// that the pause allows, for `time`: the tries made and those told at the warnings level.
struct Series {
  int tries = 0;
  std::vector<std::uint64_t> toldCounts;
};

Series FailEveryTry(StartRetry& retry, Clock::time_point& now, Clock::duration time) {
  Series series;
  for (const Clock::time_point end = now + time; now < end; now += 5ms) {
    if (retry.Waiting(now)) continue;
    ++series.tries;
    const StartRetry::Failure failure = retry.Failed(now);
    if (failure.tell) series.toldCounts.push_back(failure.count);
  }
  return series;
}

TEST(StartRetry, AStartThatKeepsFailingIsTriedAfterGrowingPausesAndToldOnceThenEveryTenMinutes) {
  StartRetry retry;
  Clock::time_point now{};
  // Tries at 0, 1, 3, 7, 15, 31 s, then every 60 s.
  const Series minute = FailEveryTry(retry, now, 1min);
  EXPECT_EQ(minute.tries, 6);
  EXPECT_EQ(minute.toldCounts, std::vector<std::uint64_t>{1});
  const Series hour = FailEveryTry(retry, now, 59min);
  EXPECT_EQ(hour.tries, 59);
  // The reminders, with the count of the series: at 10, 20, ... minutes.
  EXPECT_EQ(hour.toldCounts, (std::vector<std::uint64_t>{16, 26, 36, 46, 56}));
  EXPECT_EQ(retry.Succeeded(now), 65u) << "the start that ends the series tells its length";
  EXPECT_EQ(retry.Succeeded(now), 0u);
}

TEST(StartRetry, OnlyASteadyRunStartsThePausesOver) {
  const struct {
    Clock::duration ranFor;  // from the last good start to the failure
    std::chrono::seconds pause;
    bool tell;
  } cases[] = {
      {0s, 1s, true},     // the first failure
      {0s, 2s, false},    // its start failed again
      {5s, 4s, true},     // started, ended quickly: the pauses go on growing, a new series is told
      {59s, 8s, true},
      {1min, 1s, true},   // a minute's run starts over
      {0s, 2s, false},
  };
  StartRetry retry;
  Clock::time_point now{};
  for (const auto& c : cases) {
    if (c.ranFor > 0s) retry.Succeeded(now);
    now += c.ranFor;
    const StartRetry::Failure failure = retry.Failed(now);
    EXPECT_EQ(failure.pause, c.pause);
    EXPECT_EQ(failure.tell, c.tell);
    EXPECT_TRUE(retry.Waiting(now + c.pause - 1ms));
    EXPECT_FALSE(retry.Waiting(now + c.pause));
    now += c.pause;
  }
}

}  // namespace
}  // namespace lx::master
