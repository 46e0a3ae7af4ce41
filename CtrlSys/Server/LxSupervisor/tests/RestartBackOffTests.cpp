/*
 * Checks the restart delays that one RestartBackOff gives for a sequence of run lengths.
 */
#include "Server/LxSupervisor/Supervisor.h"

#include <gtest/gtest.h>

namespace lx::supervisor {
namespace {

using namespace std::chrono_literals;

TEST(RestartBackOff, DoublesForQuickEndsUpTo30SecondsAndResetsAfterASteadyRun) {
  RestartBackOff backOff;
  const struct {
    std::chrono::steady_clock::duration ranFor;
    std::chrono::seconds delay;
  } cases[] = {
      {1s, 1s}, {1s, 2s}, {5s, 4s}, {59s, 8s}, {0s, 16s}, {0s, 30s}, {0s, 30s}, {0s, 30s},
      {60s, 1s} /* a steady run starts over */, {2s, 2s},
  };
  // The rows depend on their order, since backOff carries its state along: after 16s comes 30s,
  // the cap, not 32s.
  for (const auto& c : cases) EXPECT_EQ(backOff.Next(c.ranFor), c.delay);
}

}  // namespace
}  // namespace lx::supervisor
