// What the run command shows while the controller comes up: which of the system's programs
// run (with their pid, log and echo port), what the master says of each component, what it is
// still waiting on, which of the site's routers the router server has made active, and when
// everything is ready. It only asks: it never starts a program (no bus activation), so it cannot
// race the supervisor.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ControllerSite.h"
#include "RouterActivity.h"
#include "Interfaces/LxTypes.h"
#include "Platform/Service/ServiceStateQuery.h"
#include "Platform/Service/ServingMark.h"

namespace lx::run {

// The pid of a process of the program file `program` in `binDir` started for this process's
// install (another site's controller may run the same program files); 0 when none runs.
int PidOfProgram(const std::string& binDir, const std::string& program);

struct ProgramState {
  bool running = false;
  int pid = 0;
  bool healthy = false;  // one of its components reports chsLxOK (programs the master starts)
};

class StartupWatch {
 public:
  using Print = std::function<void(const std::string&)>;

  StartupWatch(const ControllerSite& site, Print print);
  ~StartupWatch();

  // Looks once; prints what changed. True once the master's start-up is complete, this
  // controller is the active one, every program of the system is up (the services run, the
  // programs the master starts run healthy; an optional interface is not waited for) and every
  // router of the site is active at the router server (so that a take is accepted).
  bool Look();
  // Whether every server of peers the site configures (MARKS_SERVING) that runs has marked itself
  // serving, listing each application the catalog configures for it on this host (an optional
  // interface that does not run is reported as such).
  bool EveryServerServes() const;
  // Why this host's applications are never started, when the catalog says so: no Host row has
  // this host's name.
  std::optional<std::string> HostProblem() const;
  // Whether every program the master starts for this site runs and reports itself healthy.
  bool EveryComponentHealthy() const;
  // Whether every program of the system for this site that the controller waits for is up.
  bool EveryProgramUp() const;
  // The programs and routers still not ready, for a "waiting on" line.
  std::string WaitingOn() const;
  // A line per program or router that is not ready, naming the log to read.
  void ReportNotReady() const;
  // A line per optional interface that does not run (its service is started again), naming its log.
  void ReportOptionalNotRunning() const;
  // A line per server of peers that runs but does not serve them yet, and per application of this
  // host that its server does not serve yet, naming its log. From then on each change of an
  // application's mark between the ways of not serving is told too.
  void ReportNotServing();
  bool ClientProtocolServed() const { return m_clientProtocol; }
  bool ControllerActive() const { return m_active; }
  const std::map<std::string, ProgramState>& States() const { return m_states; }

 private:
  void LookAtServices();
  void LookAtComponents();
  void LookAtClientProtocol();
  void LookAtRouters();
  void LookAtServing();
  // Whether the program is a server of peers that the site configures.
  bool ServesPeers(const SystemProgram& program) const;
  // Whether its mark lists every application of this host it runs for.
  bool Serves(const SystemProgram& program) const;
  // This host's applications the program runs for (none for a program of no App rows, or while
  // the catalog is not known).
  std::vector<ConfiguredApp> AppsOf(const SystemProgram& program) const;
  // Those its mark does not list as served (nor, unless `alsoAbsent`, as unable to be served on
  // this host or as not having tried their peer yet).
  std::vector<ConfiguredApp> NotServed(const SystemProgram& program, bool alsoAbsent) const;
  // Whether its mark tells of every application of this host: served, unable to be here, or
  // still to try its peer.
  bool Answered(const SystemProgram& program) const;
  // A server of peers that runs and whose mark has not told of each of its applications yet.
  bool StillWaitedFor(const SystemProgram& program) const;
  // Its logs: its own, or those of this host's applications.
  std::string LogsOf(const SystemProgram& program) const;
  void TellServingChanges(const SystemProgram& program, const std::optional<ServingMarkText>& now);
  // The line of an application its server does not serve, with why as `mark` (if any) tells.
  void PrintNotServed(const SystemProgram& program, const ConfiguredApp& app, const ServingMarkText* mark) const;
  // A server of peers that runs and has not marked itself serving.
  bool NotServingYet(const SystemProgram& program) const;
  bool RouterServerHealthy() const;
  bool RoutersReady() const;
  std::vector<std::string> RoutersNotActive() const;
  void Announce(const SystemProgram& program, const ProgramState& state);
  // Whether the controller waits for the program: a program the master starts for an App row
  // only when the site has such a row.
  bool Expected(const SystemProgram& program) const;
  // Whether the controller waits for the program: expected and not an optional interface.
  bool Awaited(const SystemProgram& program) const;
  // Whether the program runs as it should: a service runs, a program the master starts runs healthy.
  bool Runs(const SystemProgram& program) const;
  // Whether the program is up, or not waited for.
  bool Up(const SystemProgram& program) const;

  const ControllerSite& m_site;
  Print m_print;
  std::unique_ptr<IServiceStateQuery> m_services;
  std::map<std::string, ProgramState> m_states;
  // The servers of peers marked serving at the last look, with the applications their marks list.
  std::map<std::string, ServingMarkText> m_marked;
  std::optional<HostCatalog> m_catalog;  // unknown: every program expected
  bool m_notServedReported = false;  // ReportNotServing has named what is not served
  bool m_masterComplete = false;
  bool m_active = false;  // the master's run-time role
  bool m_clientProtocol = false;
  int m_clientProtocolServedBy = 0;  // the distributor's pid when the port was found served
  // The router server's routers as it last answered, and whether the latest look had an answer.
  std::vector<RouterActivity> m_routers;
  bool m_routersAnswered = false;
};

}  // namespace lx::run
