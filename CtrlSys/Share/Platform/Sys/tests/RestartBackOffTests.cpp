#include "Platform/Sys/RestartBackOff.h"

#include <gtest/gtest.h>

#include <vector>

namespace lx {
namespace {

using namespace std::chrono_literals;

struct Case {
  std::chrono::steady_clock::duration ranFor;
  std::chrono::seconds pause;
};

void ExpectPauses(const RestartBackOff::Settings& settings, const std::vector<Case>& cases) {
  RestartBackOff backOff(settings);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(backOff.Next(cases[i].ranFor), cases[i].pause) << "try " << i;
}

TEST(RestartBackOff, DoublesForQuickFailuresUpToTheLongestAndStartsOverAfterASteadyRun) {
  // The supervisor's restarts of a service.
  ExpectPauses({1s, 30s, 1min}, {
                                    {1s, 1s}, {1s, 2s}, {5s, 4s}, {59s, 8s}, {0s, 16s}, {0s, 30s}, {0s, 30s}, {0s, 30s},
                                    {60s, 1s} /* a steady run starts over */, {2s, 2s},
                                });
  // A longest pause that is no power of two of the first, and a first of more than a second.
  ExpectPauses({5s, 60s, 1min}, {{0s, 5s}, {0s, 10s}, {0s, 20s}, {0s, 40s}, {0s, 60s}, {0s, 60s}, {2min, 5s}});
}

}  // namespace
}  // namespace lx
