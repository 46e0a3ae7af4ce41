// A whole controller on the demo site, as the run command and the tests bring it up: the site
// (built when missing, kept otherwise), the environment that points the programs at it, the
// program folder the host agent takes as the system's, the registration of the programs and
// the router plug-ins with the bus in use, the router emulator of the site's LXEP router and
// the scripted control card of its frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/SafeFiles.h"

namespace lx::run {

struct SystemProgram {
  const char* program;
  const char* what;
  const char* registration;  // the switch that registers it; "" for a plain service, nothing to register
  const char* logFile;       // in the logs folder; "" for the system log; "{app}" stands for an App_ID
  std::uint16_t echoPort;    // its telnet log echo, 0 for none
  bool startedByMaster;
  int appType;  // the App_Type of the App rows it runs for (a plain service ends at once without one); -1: always
  const char* appName;  // or the App_Name (in any case) of the rows it runs for; "": none
  bool optional;  // an interface the controller runs without: reported, never waited for
  bool marksServing;  // marks itself serving once it answers its peers (Platform/Service/ServingMark.h)
};

const std::vector<SystemProgram>& SystemPrograms();

// An application the catalog configures for this host: an App row whose control point is on the
// host's Host row.
struct ConfiguredApp {
  std::int32_t id = 0;
  std::int32_t type = 0;
  std::string name;
};

// Whether the program runs for App rows at all (an App_Type or App_Name configures it).
bool RunsForApplications(const SystemProgram& program);
// Whether the program serves the application (by its type or its name).
bool RunsFor(const SystemProgram& program, const ConfiguredApp& app);
// The program's log for the application (its own log when it has one for all).
std::string LogFileFor(const SystemProgram& program, std::int32_t appId);

// What the catalog says of this host, as the master and the interfaces look it up: by this host's
// name (its short name), through the Host row of that name.
struct HostCatalog {
  std::string hostName;                // this host's name
  std::vector<std::string> hostNames;  // the names of the catalog's Host rows
  bool hostFound = false;              // a Host row has this host's name
  std::int32_t appRows = 0;            // the App rows of every host
  std::vector<ConfiguredApp> apps;     // this host's, in App_ID order
};

// Whether the program runs as a service of the service control (asked of it whether it runs),
// not as a server of the bus.
inline bool RunsAsService(const SystemProgram& program) {
  return *program.registration == '\0' || *program.registration == '-';
}
inline bool HasRegistration(const SystemProgram& program) { return *program.registration != '\0'; }

// The client protocol's port, served by the distributor once it has its client-protocol server.
inline constexpr std::uint16_t kClientProtocolPort = 9193;

// The project's supervisor and the services it runs, in their start order. The native-protocol
// and S-Bus interfaces are plain services (no bus server, nothing to register): each waits for
// its controller on its own.
inline constexpr const char* kSupervisorProgram = "LxSupervisor";
inline constexpr const char* kSupervisedServices[] = {"LxAgent", "LxMasterCO", "LxNPExternal", "LxSonyROT16SBus",
                                                       "LxSNMPMasterAgent", "LxSNMPLxRouterSubagent", "LxSNMPMasterControlSubagent",
                                                       "LxSNMPCtrlSysSubagent"};
// How long the supervisor lets a service take to stop before it kills it: as long as the
// services' systemd units allow (TimeoutStopSec), which the master's whole stop keeps within.
inline constexpr std::chrono::seconds kServiceStopGrace{45};
// How long the supervisor may take to stop: the master's stop (40 s at most) and the others'.
inline constexpr std::chrono::seconds kSupervisorStopLimit{90};

// The folders of an install tree that the services write, under its root: the registry (the
// leases given, the master's saved role, the agents' settings, the registration stamp), the SNMP
// agents' store, and the configuration placed for the live and the edit system. The setup
// program gives them to the services' account; the user-local root is that account's too.
inline constexpr const char* kServiceWrittenFolders[] = {"etc", "config", "usersys", "usersys/live",
                                                         "usersys/edit", "usersys/configstatus"};

struct ControllerSite {
  std::string siteDir;    // the demo site's folder; empty for an installed host's own configuration
  std::string binDir;     // where the programs are built or installed
  std::string pluginDir;  // where the plug-ins and in-process objects are
  std::string installRoot;
  std::string userLocalRoot;
  std::string runDir;   // <user-local root>/run: pid files, the private bus
  std::string logsDir;  // <user-local root>/logs

  static ControllerSite At(const std::string& siteDir, const std::string& binDir);
  // An installed host's own configuration, as the setup program made it: the install root
  // (LX_INSTALL_ROOT, else `installRoot`), its registry, and the user-local root the registry
  // names. Nothing is built there.
  static ControllerSite Installed(const std::string& installRoot, const std::string& binDir);

  // Builds the demo site when the folder holds none yet. *built tells which. An installed
  // host's configuration is never built: without its registry this fails. The run and logs
  // folders are made for a demo site; an installed host's run makes them with MakeRunFolders.
  bool Ensure(bool* built, std::string* error) const;
  // Makes the run and logs folders when missing.
  void MakeRunFolders() const;
  // Points this process and everything it starts at the site, under the supervisor.
  void Use() const;
  // Makes <install root>/bin lead to the program folder, so that the agent takes its programs
  // as the system's.
  bool LinkProgramFolder(std::string* error) const;
  // For more than one controller on one host (tests): makes <install root>/bin a folder of hard
  // links to the system's programs, the supervisor, the router emulator, the scripted control card
  // (when built) and `extra` programs of
  // the program folder (and the module folder beside it a link to the plug-in folder), and runs them from
  // there, so that each controller's agent takes only its own controller's processes as the
  // system's.
  bool LinkOwnPrograms(const std::vector<std::string>& extra, std::string* error);
  // Registers every system program, plug-in and in-process object with the bus in use, unless
  // nothing changed since the last registration (its stamp, RegistrationStamp.h, saved beside
  // the registry after each one is the current one); *skipped (may be null) tells which.
  bool RegisterSystem(std::string* error, bool* skipped = nullptr) const;
  // The bus's service folder of the site.
  std::string BusServicesDir() const { return installRoot + "/share/dbus-1/services"; }
  // The LXEP router emulator for the site's Ethernet router.
  std::unique_ptr<ChildProcess> StartRouterEmulator(std::string* error) const;
  // The scripted control card that stands in for the demo router list's frame (on the site's
  // FrameCardPort): null, *error saying why, when it cannot be started; *error empty when the
  // program folder has none (an installed host: the frame is then unanswered).
  std::unique_ptr<ChildProcess> StartControlCard(std::string* error) const;
  // The supervisor running the agent and the master (it stops them on SIGINT or SIGTERM).
  std::unique_ptr<ChildProcess> StartSupervisor(std::string* error) const;
  // Removes what a run leaves in the run folder (the bus's socket and configuration).
  void RemoveRunFiles() const;
  // Makes this process (run as root) `account`, the services' account that owns an installed
  // host's files, as the services' units run them, so that everything the run starts runs as it
  // and writes its files as it. The one folder the run writes that is not the account's already,
  // the bus's service folder, is made or given to it first, never through a link (what that walk
  // skips is a line to `report` each). False, with the reason in *error, when any of it fails.
  bool TakeServiceAccount(const std::string& account, const SkipReport& report, std::string* error) const;
  // What the site's catalog configures for this host (once Use() has pointed this process at the
  // site), or nothing when the control database cannot be read.
  std::optional<HostCatalog> ReadHostCatalog() const;

  // Where a client reaches the private bus a run starts in the run folder.
  std::string BusAddress() const { return "unix:path=" + runDir + "/bus"; }
  std::string ProgramPath(const std::string& program) const { return binDir + "/" + program; }
  std::string LogPath(const std::string& file) const { return logsDir + "/" + file; }
};

}  // namespace lx::run
