// LxScriptedControlCard: a healthy LX2075 control card on a free port of 127.0.0.1 until SIGTERM
// or SIGINT, for the demo router list (demo/lxRouters.csv) when no frame is at hand. Prints the
// port, which the FrameCardPort setting then names.
#include <chrono>
#include <cstdio>

#include "LxRouterSubagent/testutils/ScriptedControlCard.h"
#include "Platform/Sys/ChildProcess.h"

int main() {
  lx::TerminationSignals::Block();
  using lx::snmp::router::testing::ScriptedControlCard;
  ScriptedControlCard card(ScriptedControlCard::HealthyLx2075());
  std::printf("control card answering on 127.0.0.1:%u\n", card.Port());
  std::fflush(stdout);
  while (lx::TerminationSignals::Wait(std::chrono::hours(1)) == 0) {
  }
  return 0;
}
