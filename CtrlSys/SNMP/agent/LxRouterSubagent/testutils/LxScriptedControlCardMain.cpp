// LxScriptedControlCard [port]: a healthy LX2075 control card on 127.0.0.1 until SIGTERM or
// SIGINT, for the demo router list (demo/lxRouters.csv) when no frame is at hand. On `port`
// (the run command gives the demo site's FrameCardPort), else on a free port; prints the port,
// which the FrameCardPort setting then names.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

#include "LxRouterSubagent/testutils/ScriptedControlCard.h"
#include "Platform/Sys/ChildProcess.h"

namespace {

// A port of 1-65535 in decimal, or 0 for anything else.
unsigned ParsePort(const char* text) {
  unsigned port = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, ec] = std::from_chars(text, end, port);
  return ec == std::errc{} && stop == end && port <= 0xFFFF ? port : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned port = argc == 2 ? ParsePort(argv[1]) : 0;
  if (argc > 2 || (argc == 2 && port == 0)) {
    std::fprintf(stderr, "usage: %s [port 1-65535]\n", argv[0]);
    return 2;
  }
  lx::TerminationSignals::Block();
  using lx::snmp::router::testing::ScriptedControlCard;
  try {
    ScriptedControlCard card(ScriptedControlCard::HealthyLx2075(), static_cast<std::uint16_t>(port));
    std::printf("control card answering on 127.0.0.1:%u\n", card.Port());
    std::fflush(stdout);
    while (lx::TerminationSignals::Wait(std::chrono::hours(1)) == 0) {
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
