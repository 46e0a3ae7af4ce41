/*
 * Polls the controller's programs and prints only what differs from the previous poll. Look runs
 * five steps, each comparing fresh findings with the stored ones before replacing them. Their
 * order matters: the services step finds whether the master runs, the components step needs that
 * and records the health and pids that the router, port and serving steps read. The const
 * predicates and the report methods ask nothing new, so they describe the last look.
 */
#include "StartupWatch.h"

#include <filesystem>

#include "Interfaces/LXMASTERCOLib.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Net/PortProbe.h"
#include "Platform/Service/ServingMark.h"
#include "Platform/Sys/Processes.h"

namespace lx::run {

namespace {

constexpr const char* kDistributorProgram = "LxDistributorCO";

const SystemProgram* FindProgram(const std::string& name) {
  for (const SystemProgram& program : SystemPrograms()) {
    if (name == program.program) return &program;
  }
  return nullptr;
}

std::string AppName(const ConfiguredApp& app) {
  return "application " + std::to_string(app.id) + (app.name.empty() ? "" : " (" + app.name + ")");
}

// What an interface's mark (if any) tells of an application.
enum class Marked { kServed, kNotYet, kAbsent, kUntried };

// Served wins over absent, and absent over untried, should a mark list an application more than
// once. No mark at all and a mark that does not mention the application both give kNotYet.
Marked MarkedAs(const ServingMarkText* mark, const ConfiguredApp& app) {
  if (!mark) return Marked::kNotYet;
  if (mark->appIds.count(app.id) != 0) return Marked::kServed;
  if (mark->absent.count(app.id) != 0) return Marked::kAbsent;
  return mark->untried.count(app.id) != 0 ? Marked::kUntried : Marked::kNotYet;
}

// Why an application that its interface does not serve is not served, as the interface's mark
// (if any) tells.
std::string WhyNotServed(const ServingMarkText* mark, const ConfiguredApp& app) {
  switch (MarkedAs(mark, app)) {
    case Marked::kAbsent:
      return ": what it reaches its peer through is not there";
    case Marked::kUntried:
      return " yet: its interface has not tried to reach its peer yet";
    // This is kNotYet in practice: the callers ask only about applications that are not served.
    default:
      return " yet: what its peer sends now is not answered";
  }
}

// Ids 3 and 8 give "applications 3, 8"; id 3 alone gives "application 3".
std::string AppNames(const std::vector<ConfiguredApp>& apps) {
  std::string names = apps.size() == 1 ? "application " : "applications ";
  for (std::size_t at = 0; at < apps.size(); ++at) names += (at == 0 ? "" : ", ") + std::to_string(apps[at].id);
  return names;
}

// Empty when the process's path cannot be read, for instance because it has ended meanwhile; the
// caller then passes the component over.
std::string ProgramOfProcess(int pid) {
  const std::optional<std::string> path = ProcessProgramPath(pid);
  return path ? std::filesystem::path(*path).filename().string() : "";
}

}  // namespace

// Paths are compared as written, without resolving links, so `binDir` must be spelled as the
// process's path is. The first match in the process list wins, and a list that cannot be read
// counts as no process.
int PidOfProgram(const std::string& binDir, const std::string& program) {
  const std::filesystem::path wanted = std::filesystem::path(binDir) / program;
  for (const std::int32_t pid : ListProcessIds().value_or(std::vector<std::int32_t>{})) {
    const std::optional<std::string> path = ProcessProgramPath(pid);
    if (path && std::filesystem::path(*path) == wanted && ProcessOfThisInstall(pid)) return pid;
  }
  return 0;
}

// The catalog is read once, here; rows changed later are not seen by this watch. The site is kept
// by reference and must outlive it.
StartupWatch::StartupWatch(const ControllerSite& site, Print print)
    : m_site(site), m_print(std::move(print)), m_services(MakeServiceStateQuery()), m_catalog(site.ReadHostCatalog()) {}

StartupWatch::~StartupWatch() = default;

// The result leaves out the client protocol port and the serving marks: a caller that cares for
// them asks ClientProtocolServed and EveryServerServes after the look.
bool StartupWatch::Look() {
  LookAtServices();
  LookAtComponents();
  LookAtClientProtocol();
  LookAtRouters();
  LookAtServing();
  return m_masterComplete && m_active && EveryProgramUp() && RoutersReady();
}

// A server that does not run does not hold this back, nor does an application whose mark calls it
// absent or untried. True therefore means there is nothing left to wait for, not that each
// application is served.
bool StartupWatch::EveryServerServes() const {
  for (const SystemProgram& program : SystemPrograms()) {
    if (StillWaitedFor(program)) return false;
  }
  return true;
}

bool StartupWatch::ServesPeers(const SystemProgram& program) const { return program.marksServing && Expected(program); }

// The strict counterpart of StillWaitedFor: here an application marked absent or untried still
// counts as not served, so it gets its line in ReportNotServing although nobody waits for it.
bool StartupWatch::NotServingYet(const SystemProgram& program) const {
  return ServesPeers(program) && Runs(program) && !Serves(program);
}

bool StartupWatch::StillWaitedFor(const SystemProgram& program) const {
  return ServesPeers(program) && Runs(program) && !Answered(program);
}

bool StartupWatch::Serves(const SystemProgram& program) const {
  // The mark itself must be checked too: a program that runs for no applications has an empty
  // NotServed list even when it has no mark.
  return m_marked.count(program.program) != 0 && NotServed(program, true).empty();
}

bool StartupWatch::Answered(const SystemProgram& program) const {
  return m_marked.count(program.program) != 0 && NotServed(program, false).empty();
}

std::vector<ConfiguredApp> StartupWatch::AppsOf(const SystemProgram& program) const {
  std::vector<ConfiguredApp> apps;
  // An empty result has several meanings: the catalog is unknown, the program does not run for
  // applications, or no row matches. Expected tells them apart by testing the first two before it
  // looks at the list.
  if (!m_catalog || !RunsForApplications(program)) return apps;
  for (const ConfiguredApp& app : m_catalog->apps) {
    if (RunsFor(program, app)) apps.push_back(app);
  }
  return apps;
}

// Say a program has applications 1, 2 and 3, and its mark serves 1 and calls 2 absent. With
// `alsoAbsent` the result is 2 and 3, without it just 3. With no mark, all three are returned
// either way.
std::vector<ConfiguredApp> StartupWatch::NotServed(const SystemProgram& program, bool alsoAbsent) const {
  const auto marked = m_marked.find(program.program);
  std::vector<ConfiguredApp> apps;
  for (const ConfiguredApp& app : AppsOf(program)) {
    const bool served = marked != m_marked.end() && marked->second.appIds.count(app.id) != 0;
    const bool told = marked != m_marked.end() &&
                      (marked->second.absent.count(app.id) != 0 || marked->second.untried.count(app.id) != 0);
    if (!served && (alsoAbsent || !told)) apps.push_back(app);
  }
  return apps;
}

std::string StartupWatch::LogsOf(const SystemProgram& program) const {
  if (!*program.logFile) return m_site.LogPath("");
  // A set, so that applications sharing a log file name it once, and the files come out in a
  // stable order.
  std::set<std::string> files;
  for (const ConfiguredApp& app : AppsOf(program)) files.insert(LogFileFor(program, app.id));
  // With no application known for the program, its own log file is named instead.
  if (files.empty()) files.insert(program.logFile);
  std::string logs;
  for (const std::string& file : files) logs += (logs.empty() ? "" : ", ") + m_site.LogPath(file);
  return logs;
}

std::optional<std::string> StartupWatch::HostProblem() const {
  // Silent when the catalog could not be read, and when it has no application rows, since a
  // missing Host row then keeps nothing from starting.
  if (!m_catalog || m_catalog->hostFound || m_catalog->appRows == 0) return std::nullopt;
  std::string names;
  for (const std::string& name : m_catalog->hostNames) names += (names.empty() ? "\"" : ", \"") + name + "\"";
  return "this host is named \"" + m_catalog->hostName + "\" and the catalog has no Host row of that name (" +
         (names.empty() ? std::string("it has none") : "its Host rows: " + names) +
         "), so the master starts none of this host's applications: give the host's Host row this host's name";
}

// A program's mark counts for the process that runs it now, and only while that runs as it should.
void StartupWatch::LookAtServing() {
  for (const SystemProgram& program : SystemPrograms()) {
    if (!ServesPeers(program)) continue;
    const ProgramState& state = m_states[program.program];
    std::optional<ServingMarkText> now;
    // Left empty for a program that does not run as it should, so its old mark is dropped below.
    // Passing the pid ties the mark to the current process.
    if (Runs(program)) now = MarkedApplications(m_site.runDir, program.program, state.pid);
    // Must come before m_marked is updated: it reads the previous mark from there to find what
    // changed.
    TellServingChanges(program, now);
    if (now) {
      m_marked[program.program] = std::move(*now);
    } else {
      m_marked.erase(program.program);
    }
  }
}

// Every change of an application's mark is told: to served at once, from served as no longer
// served (with why, when its way to its peer is gone), and between the ways of not serving once
// "Ready." has named those not served (before, the lines of what is waited on tell them).
void StartupWatch::TellServingChanges(const SystemProgram& program, const std::optional<ServingMarkText>& now) {
  const std::string which = std::string(program.what) + " " + program.program;
  const auto found = m_marked.find(program.program);
  // Points into m_marked, so it holds only until the caller replaces or erases the entry after
  // this method returns.
  const ServingMarkText* before = found != m_marked.end() ? &found->second : nullptr;
  if (!RunsForApplications(program)) {
    // Without applications, having a mark is the whole answer, so only its appearing or vanishing
    // is a change. A mark lost because the program stopped running prints nothing here.
    if (now.has_value() == (before != nullptr)) return;
    if (now) {
      m_print(which + " serves its peers");
    } else if (Runs(program)) {
      m_print(which + " no longer serves its peers");
    }
    return;
  }
  const ServingMarkText* after = now ? &*now : nullptr;
  for (const ConfiguredApp& app : AppsOf(program)) {
    const Marked was = MarkedAs(before, app);
    const Marked is = MarkedAs(after, app);
    if (is == was) continue;
    if (is == Marked::kServed) {
      m_print(which + " serves " + AppName(app));
    } else if (!Runs(program)) {
      continue;  // its end is told as such
    } else if (was == Marked::kServed) {
      // The reason is added only when the way to the peer is gone; a mark that was lost or no
      // longer lists the application gives the plain line.
      m_print(which + " no longer serves " + AppName(app) + (is == Marked::kAbsent ? WhyNotServed(after, app) : ""));
    } else if (m_notServedReported) {
      PrintNotServed(program, app, after);
    }
  }
}

void StartupWatch::PrintNotServed(const SystemProgram& program, const ConfiguredApp& app, const ServingMarkText* mark) const {
  m_print(std::string(program.what) + " " + program.program + " does not serve " + AppName(app) + WhyNotServed(mark, app) +
          "; see " + m_site.LogPath(LogFileFor(program, app.id)));
}

bool StartupWatch::EveryComponentHealthy() const {
  for (const SystemProgram& program : SystemPrograms()) {
    // An optional program, or one this site has no application for, passes, because Up is true for
    // whatever is not awaited.
    if (program.startedByMaster && !Up(program)) return false;
  }
  return true;
}

bool StartupWatch::EveryProgramUp() const {
  for (const SystemProgram& program : SystemPrograms()) {
    if (!Up(program)) return false;
  }
  return true;
}

bool StartupWatch::Up(const SystemProgram& program) const { return !Awaited(program) || Runs(program); }

bool StartupWatch::Awaited(const SystemProgram& program) const { return !program.optional && Expected(program); }

bool StartupWatch::Runs(const SystemProgram& program) const {
  const auto found = m_states.find(program.program);
  // A program no look has recorded yet counts as not running.
  if (found == m_states.end()) return false;
  // LookAtServices never sets `healthy`, so a service must be judged by `running`; a program the
  // master starts can run and still not be healthy.
  return program.startedByMaster ? found->second.healthy : found->second.running;
}

bool StartupWatch::Expected(const SystemProgram& program) const {
  // While the catalog is unknown each program is expected, so that a failed read cannot make the
  // controller look ready too early. With a known catalog, an interface without a matching
  // application is not expected.
  return !RunsForApplications(program) || !m_catalog || !AppsOf(program).empty();
}

void StartupWatch::Announce(const SystemProgram& program, const ProgramState& state) {
  std::string line = std::string(program.what) + " " + program.program + " running";
  if (state.pid > 0) line += " (pid " + std::to_string(state.pid) + ")";
  line += std::string("; log ") + (*program.logFile ? LogsOf(program) : "the system log");
  if (program.echoPort != 0) line += ", telnet echo on port " + std::to_string(program.echoPort);
  m_print(line);
}

void StartupWatch::LookAtServices() {
  for (const SystemProgram& program : SystemPrograms()) {
    if (program.startedByMaster) continue;
    ProgramState& state = m_states[program.program];
    // A program not run as a service is looked up on the bus instead, and no answer from there
    // counts as not running.
    const bool running = RunsAsService(program) ? m_services->IsServiceRunning(program.program)
                                                : bus::IsProgramServing(program.program).value_or(false);
    // A program started again between two looks has another pid: it went and came back.
    const int pid = running ? PidOfProgram(m_site.binDir, program.program) : 0;
    // Tested before the announcement, so a restart from pid 310 to 422 prints "has ended" and then
    // "running (pid 422)". Both tests need the old state, which is stored only afterwards.
    if (state.running && (!running || pid != state.pid)) {
      m_print(std::string(program.what) + " " + program.program + " has ended");
    }
    if (running && (!state.running || pid != state.pid)) Announce(program, {true, pid, false});
    state.running = running;
    state.pid = pid;
  }
}

void StartupWatch::LookAtComponents() {
  // The master's object is asked only while the master serves: asking never starts one.
  if (!m_states["LxMasterCO"].running || !bus::IsProgramServing("LxMasterCO").value_or(false)) return;
  ComPtr<ILxComponent3Itf> master;
  if (FAILED(CoCreateInstance(CLSID_LxMasterImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxComponent3Itf::kIid,
                              master.PutVoid()))) {
    return;
  }
  std::int32_t count = 0;
  std::vector<ComPtr<ILxComponent3Itf>> components;
  LxStatus status = sLxFailed;
  if (FAILED(master->GetComponentPtrs(&count, &components, &status)) || status != sLxSuccess) return;
  // The first list of components the master gives counts as the end of its start-up. The flag is
  // never cleared, so the line is printed once per watch.
  if (!m_masterComplete) {
    m_masterComplete = true;
    m_print("system master LxMasterCO has completed its start-up");
  }
  LxComponentData own{};
  if (SUCCEEDED(master->GetComponentData(&own, &status)) && status == sLxSuccess) {
    const bool active = own.eRunTimeRole == rtrLxActive;
    if (active != m_active) m_print(active ? "this controller is the active one" : "this controller is standby");
    m_active = active;
  }
  // Built afresh at each look, so a program whose components the master no longer lists is missing
  // from it and shows up as gone below.
  std::map<std::string, ProgramState> seen;
  for (const ComPtr<ILxComponent3Itf>& component : components) {
    LxComponentData data{};
    if (!component || FAILED(component->GetComponentData(&data, &status)) || status != sLxSuccess) continue;
    // Components are matched to programs by the file name of their process, which therefore has to
    // equal the `program` field of the SystemProgram entry.
    const std::string program = ProgramOfProcess(data.lProcessID);
    if (program.empty()) continue;
    // A program of several applications (one component each) runs healthy once one of them is;
    // each application's own answer is its interface's serving mark.
    ProgramState& state = seen[program];
    state.running = true;
    state.pid = data.lProcessID;
    state.healthy = state.healthy || data.eHealthState == chsLxOK;
  }
  for (const SystemProgram& program : SystemPrograms()) {
    if (!program.startedByMaster) continue;
    ProgramState& state = m_states[program.program];
    // A program the master did not list gets the default state: not running, pid 0, not healthy.
    const ProgramState now = seen.count(program.program) ? seen[program.program] : ProgramState{};
    // A program that is listed but not healthy prints nothing yet; it is announced when it turns
    // healthy, or when a healthy one has another pid.
    if (now.healthy && (!state.healthy || now.pid != state.pid)) Announce(program, now);
    if (!now.running && state.running) m_print(std::string(program.what) + " " + program.program + " is gone");
    state = now;
  }
}

// Each probe is a connection the distributor logs: the port is probed only until it serves for
// the distributor that runs now, and again once another one runs (or none).
void StartupWatch::LookAtClientProtocol() {
  const int distributor = m_states[kDistributorProgram].pid;
  // Once the port was found open under pid 310, looks skip the probe while the pid stays 310; when
  // it becomes 422 the port is probed again.
  if (m_clientProtocol && distributor == m_clientProtocolServedBy) return;
  const bool served = IsLocalTcpPortOpen(kClientProtocolPort);
  // A new distributor that already has the port open at the next look prints no second line, as
  // m_clientProtocol was still true.
  if (served && !m_clientProtocol) m_print("client protocol served on port " + std::to_string(kClientProtocolPort));
  m_clientProtocol = served;
  m_clientProtocolServedBy = served ? distributor : 0;
}

void StartupWatch::LookAtRouters() {
  // Asked only once the router server runs healthy: before, it has no routers to tell.
  std::optional<std::vector<RouterActivity>> now;
  if (RouterServerHealthy()) now = AskRouterServer();
  m_routersAnswered = now.has_value();
  if (!now) return;  // the last answer stays, so that the next one shows only what changed
  std::map<std::int32_t, RouterActivity> was;
  for (const RouterActivity& before : m_routers) was[before.id] = before;
  for (const RouterActivity& router : *now) {
    // For a router not seen before this inserts a default entry, inactive and offline. A new
    // router is thus told of when it is active, and passed over while it is not.
    const RouterActivity& before = was[router.id];
    const std::string which = "router " + router.name + " (ID " + std::to_string(router.id) + ")";
    // At most one line per router and look: a change of activity comes first and carries the
    // online state in its text. A router that goes from inactive to active while offline prints
    // only "is active but offline". Online changes of an inactive router are not told.
    if (router.active != before.active) {
      if (!router.active) {
        m_print(which + " is no longer active");
      } else {
        m_print(which + (router.online ? " is active" : " is active but offline: its takes fail until it answers"));
      }
    } else if (router.active && router.online != before.online) {
      m_print(which + (router.online ? " is online" : " is offline: its takes fail until it answers"));
    }
  }
  m_routers = std::move(*now);
}

bool StartupWatch::RouterServerHealthy() const {
  const auto found = m_states.find(kRouterServerProgram);
  return found != m_states.end() && found->second.healthy;
}

// m_routers may still hold an older answer, so the latest look must have had one for the list to
// count. An answer with no routers is ready.
bool StartupWatch::RoutersReady() const { return m_routersAnswered && RoutersNotActive().empty(); }

std::vector<std::string> StartupWatch::RoutersNotActive() const {
  std::vector<std::string> names;
  for (const RouterActivity& router : m_routers) {
    if (!router.active) names.push_back(router.name);
  }
  return names;
}

// An empty string means nothing is waited for. Programs that are not up come first, then servers
// still to tell of their applications, then the master, the active role and the routers.
std::string StartupWatch::WaitingOn() const {
  std::string waiting;
  for (const SystemProgram& program : SystemPrograms()) {
    if (Up(program)) continue;
    if (!waiting.empty()) waiting += ", ";
    waiting += program.what;
  }
  const auto add = [&waiting](const std::string& what) { waiting += (waiting.empty() ? "" : ", ") + what; };
  for (const SystemProgram& program : SystemPrograms()) {
    if (!StillWaitedFor(program)) continue;
    // Asks without the absent and untried ones, to match StillWaitedFor. The list is empty for a
    // server that does not run for applications, and the text then ends at "to serve".
    const std::vector<ConfiguredApp> apps = NotServed(program, false);
    add(std::string("the ") + program.what + " to serve" + (apps.empty() ? "" : " " + AppNames(apps)));
  }
  if (!m_masterComplete) add("the master's start-up");
  if (!m_active) add("the controller-state service to make this controller active");
  const std::vector<std::string> notActive = RoutersNotActive();
  if (!m_routersAnswered && RouterServerHealthy()) {
    // Unanswered routers are named only while their server is healthy. Otherwise those inactive in
    // the last answer, if there was one, are listed by the branch below.
    add("the router server to tell its routers");
  } else if (!notActive.empty()) {
    std::string routers = notActive.size() == 1 ? "router " : "routers ";
    for (std::size_t at = 0; at < notActive.size(); ++at) routers += (at == 0 ? "" : ", ") + notActive[at];
    add(routers + " to become active");
  }
  return waiting;
}

void StartupWatch::ReportNotReady() const {
  for (const SystemProgram& program : SystemPrograms()) {
    if (Up(program)) continue;
    const auto found = m_states.find(program.program);
    const ProgramState state = found != m_states.end() ? found->second : ProgramState{};
    // The second text can only concern a program the master starts: a service that runs is up and
    // was skipped above.
    const std::string why = !state.running ? "is not running" : "does not report itself healthy";
    const std::string log = LogsOf(program);
    m_print(std::string(program.what) + " " + program.program + " " + why + "; see " + log + " and " +
            m_site.LogPath("LxMasterCO.log"));
  }
  const SystemProgram* server = FindProgram(kRouterServerProgram);
  // Falls back to the log path without a file name when the router server is not among the
  // system's programs.
  const std::string serverLog = server ? m_site.LogPath(server->logFile) : m_site.LogPath("");
  if (!m_routersAnswered && RouterServerHealthy()) m_print("the router server does not tell its routers; see " + serverLog);
  for (const std::string& name : RoutersNotActive())
    m_print("router " + name + " is not active at the router server; see " + serverLog);
}

void StartupWatch::ReportNotServing() {
  // From here on TellServingChanges also prints moves between the ways of not being served; before
  // this, such moves would name applications the user has not been told about.
  m_notServedReported = true;
  for (const SystemProgram& program : SystemPrograms()) {
    if (!NotServingYet(program)) continue;
    const std::vector<ConfiguredApp> apps = NotServed(program, true);
    // No application to name, although the program is not serving, means that it does not run for
    // applications and its mark is missing.
    if (apps.empty()) {
      m_print(std::string(program.what) + " " + program.program +
              " does not serve its peers yet: what they send now is not answered; see " + LogsOf(program));
    }
    const auto marked = m_marked.find(program.program);
    for (const ConfiguredApp& app : apps) PrintNotServed(program, app, marked != m_marked.end() ? &marked->second : nullptr);
  }
}

void StartupWatch::ReportOptionalNotRunning() const {
  for (const SystemProgram& program : SystemPrograms()) {
    // ReportNotReady passes over optional programs, because Up holds for them even when stopped,
    // so they are named here. One that this site has no application for is left out.
    if (!program.optional || !Expected(program) || Runs(program)) continue;
    const std::string log = LogsOf(program);
    m_print(std::string(program.what) + " " + program.program +
            " is not running: the controller runs without it, and its service is started again; see " + log);
  }
}

}  // namespace lx::run
