/*
 * Builds the subagent's objects, serves until told to stop, then takes them down. A cycle runs
 * from the poller through frames and the sink lambda to mib.Publish, and on to the runtime's
 * notifications. The objects refer to one another, so each is declared after those it uses and
 * destroyed before them.
 */
#include "LxRouterSubagent/RouterSubagent.h"

#include <cstdio>

#include "Frame/AgentProgram.h"
#include "Frame/AgentSettings.h"
#include "Frame/Poller.h"
#include "Frame/SubagentRuntime.h"
#include "LxRouterSubagent/RouterFrames.h"
#include "LxRouterSubagent/RouterList.h"
#include "LxRouterSubagent/RouterMib.h"

namespace lx::snmp::router {

namespace {
constexpr std::uint16_t kLogEchoPort = 9171;
}

bool RunRouterSubagent(const std::atomic<bool>& running) {
  AgentLog log("LxRouterSNMP.log", "LxRouter SNMP", kLogEchoPort);
  log.Write("Starting up the Quorvex SNMP LxRouter Subagent\n");
  log.Write("For each router there is an initial state change");
  log.Write("from unknown to the current state logged on startup.\n");
  const std::string store = StoreFolder();
  Poller poller;
  SubagentRuntime runtime({kRouterServiceName, kRouterSubagentOid, "Quorvex Router Subagent"});
  RouterMib mib(poller, runtime);
  runtime.AddRegion(mib.Region(), "lxRouterGroup");
  // The region is added before the start, and polling begins after it, so no cycle notifies a
  // runtime that has not started.
  if (!runtime.Start(store, AgentXSocket(store))) return CannotServe("The SNMP library could not start", &log);
  const FrameLog frameLog{[](const std::string& line) { std::printf("%s\n", line.c_str()); },
                          [&log](const std::string& line) { log.Write(line); }};
  // The file name is appended to store as it is, so store has to end in a separator.
  RouterFrames frames(store + kRouterListFile, ReadPortSetting("FrameCardPort", kDefaultCardPort), frameLog,
                      [&mib](std::shared_ptr<const RouterSnapshot> snapshot, std::vector<RoutedEvent> events) {
                        mib.Publish(std::move(snapshot), events);
                      });
  poller.Register(&frames);
  poller.Start();
  runtime.Run(running);
  // Polling stops first, because a cycle ends in mib.Publish, which may call runtime.Notify. The
  // poller was given the bare address of frames, so that is withdrawn before frames goes out of
  // scope.
  poller.Stop();
  poller.Unregister(&frames);
  runtime.Shutdown();
  return true;
}

}  // namespace lx::snmp::router
