#include "ControllerSite.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <pwd.h>

#include "Database/DemoSite.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Sys/AtomicFile.h"
#include "Platform/Sys/CapabilityLauncher.h"
#include "Platform/Sys/UserAccount.h"
#include "RegistrationStamp.h"
#include "Platform/Service/ServiceStateQuery.h"
#include "Utilities/Db/DbSettings.h"
#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Platform/Sys/ComputerName.h"
#include "SystemRegistration.h"

namespace lx::run {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEmulatorProgram = "LxRouterEmulator";
constexpr const char* kControlCardProgram = "LxScriptedControlCard";

}  // namespace

const std::vector<SystemProgram>& SystemPrograms() {
  static const std::vector<SystemProgram> programs = {
#define LX_SYSTEM_PROGRAM(program, what, registration, log, port, byMaster, appType, appName, optional, marksServing) \
  {program, what, registration, log, port, byMaster, appType, appName, optional, marksServing},
#include "Registration/SystemPrograms.def"
#undef LX_SYSTEM_PROGRAM
  };
  return programs;
}

bool RunsForApplications(const SystemProgram& program) { return program.appType >= 0 || *program.appName != '\0'; }

bool RunsFor(const SystemProgram& program, const ConfiguredApp& app) {
  if (program.appType >= 0 && app.type == program.appType) return true;
  const std::string_view name(program.appName);
  return !name.empty() && app.name.size() == name.size() &&
         std::equal(name.begin(), name.end(), app.name.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         });
}

std::string LogFileFor(const SystemProgram& program, std::int32_t appId) {
  constexpr std::string_view kAppMark = "{app}";
  std::string file = program.logFile;
  if (const std::size_t at = file.find(kAppMark); at != std::string::npos) file.replace(at, kAppMark.size(), std::to_string(appId));
  return file;
}

namespace {

// Beside the registry the registration writes to.
constexpr const char* kRegistrationStampFile = "Registration.stamp";


std::string Normal(const std::string& folder) {
  std::string path = fs::absolute(folder).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

ControllerSite WithRoots(const std::string& siteDir, const std::string& binDir, const std::string& installRoot,
                         const std::string& userLocalRoot) {
  ControllerSite site;
  site.siteDir = siteDir;
  site.binDir = Normal(binDir);
  site.pluginDir = ModuleFolderOf(site.binDir);
  site.installRoot = installRoot;
  site.userLocalRoot = userLocalRoot;
  site.runDir = site.userLocalRoot + "/run";
  site.logsDir = site.userLocalRoot + "/logs";
  return site;
}

}  // namespace

ControllerSite ControllerSite::At(const std::string& siteDir, const std::string& binDir) {
  const std::string site = Normal(siteDir);
  return WithRoots(site, binDir, demo::SiteInstallRoot(site), demo::SiteUserLocalRoot(site));
}

ControllerSite ControllerSite::Installed(const std::string& installRoot, const std::string& binDir) {
  const char* fromEnvironment = std::getenv("LX_INSTALL_ROOT");
  const std::string root = Normal(fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : installRoot);
  // The registry of that install root names the user-local root.
  ::setenv("LX_INSTALL_ROOT", root.c_str(), 1);
  ::setenv("LX_REGISTRY_DIR", (root + "/etc").c_str(), 1);
  return WithRoots("", binDir, root, UserLocalRoot());
}

bool ControllerSite::Ensure(bool* built, std::string* error) const {
  std::error_code ec;
  *built = !fs::exists(installRoot + "/etc/HKLM.reg", ec);
  if (*built && siteDir.empty()) {
    *built = false;
    *error = installRoot + "/etc/HKLM.reg is missing: the setup program (LX4000Se) makes the configuration";
    return false;
  }
  if (*built && FAILED(demo::BuildDemoSite(siteDir, error))) return false;
  // An installed host's user-local tree is the services' account's: a run by root makes its
  // folders once it runs as that account.
  if (!siteDir.empty()) MakeRunFolders();
  return true;
}

void ControllerSite::MakeRunFolders() const {
  std::error_code ec;
  fs::create_directories(runDir, ec);
  fs::create_directories(logsDir, ec);
}

void ControllerSite::Use() const {
  ::setenv("LX_INSTALL_ROOT", installRoot.c_str(), 1);
  ::setenv("LX_USERLOCAL_ROOT", userLocalRoot.c_str(), 1);
  ::setenv("LX_REGISTRY_DIR", (installRoot + "/etc").c_str(), 1);
  ::setenv(kServiceControlVariable, "supervisor", 1);
  ::unsetenv("LX_BUS_SERVICE_DIR");
  ::unsetenv("DBUS_STARTER_ADDRESS");
}

bool ControllerSite::LinkProgramFolder(std::string* error) const {
  const fs::path link = installRoot + "/bin";
  std::error_code ec;
  if (fs::equivalent(link, binDir, ec)) return true;  // the programs run from the site itself
  if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == fs::path(binDir)) return true;
  if (fs::is_symlink(link, ec)) fs::remove(link, ec);
  if (fs::exists(link, ec)) {
    *error = link.string() + " exists and is not a link to " + binDir;
    return false;
  }
  fs::create_directory_symlink(binDir, link, ec);
  if (ec) *error = "cannot link " + link.string() + ": " + ec.message();
  return !ec;
}

bool ControllerSite::LinkOwnPrograms(const std::vector<std::string>& extra, std::string* error) {
  const fs::path folder = installRoot + "/bin";
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::vector<std::string> programs = extra;
  programs.push_back(kEmulatorProgram);
  // The card is the demo frame's when the program folder has it (the run goes on without).
  if (fs::exists(ProgramPath(kControlCardProgram), ec)) programs.push_back(kControlCardProgram);
  programs.push_back(kSupervisorProgram);
  programs.push_back(kCapabilityLauncher);  // what the supervisor and the bus start programs through as root
  for (const SystemProgram& program : SystemPrograms()) programs.push_back(program.program);
  programs.insert(programs.end(), std::begin(kSupervisedServices), std::end(kSupervisedServices));
  for (const std::string& program : programs) {
    const fs::path link = folder / program;
    if (fs::exists(link, ec)) continue;
    fs::create_hard_link(ProgramPath(program), link, ec);
    if (ec) {
      *error = "cannot link " + link.string() + ": " + ec.message();
      return false;
    }
  }
  // The plug-ins stay where they are, found beside the programs as from the program folder.
  const fs::path plugins = ModuleFolderOf(folder.string());
  if (!fs::exists(plugins, ec)) fs::create_directory_symlink(pluginDir, plugins, ec);
  if (ec) {
    *error = "cannot link " + plugins.string() + ": " + ec.message();
    return false;
  }
  binDir = folder.string();
  return true;
}

bool ControllerSite::RegisterSystem(std::string* error, bool* skipped) const {
  const std::string stampPath = GetRegistryDirectory() + "/" + kRegistrationStampFile;
  std::ifstream saved(stampPath, std::ios::binary);
  std::ostringstream previous;
  if (saved) previous << saved.rdbuf();
  const bool unchanged = saved && previous.str() == RegistrationStamp(binDir, pluginDir, BusServicesDir());
  if (skipped) *skipped = unchanged;
  if (unchanged) return true;
  if (!lx::run::RegisterSystem(binDir, pluginDir, [](const std::string&) {}, error)) return false;
  // Taken after the registration, of what it wrote; a stamp not saved only registers again.
  ReplaceFileContent(stampPath, RegistrationStamp(binDir, pluginDir, BusServicesDir()), Durability::kVolatile);
  return true;
}

std::unique_ptr<ChildProcess> ControllerSite::StartRouterEmulator(std::string* error) const {
  // The demo site's LXEP router: its two audio levels (video stays on the virtual router).
  // Its trace goes to a log that rolls over (a run under load traces megabytes a minute); what it
  // says before that log is open (an error) is added to the same file.
  std::vector<std::string> arguments{"--log", LogPath("LxRouterEmulator.log")};
  for (const std::string& level : demo::EthernetRouterEmulatorLevels()) arguments.push_back(level);
  return ChildProcess::Start(ProgramPath(kEmulatorProgram), arguments, error, LogPath("LxRouterEmulator.log"));
}

std::unique_ptr<ChildProcess> ControllerSite::StartControlCard(std::string* error) const {
  error->clear();
  std::error_code ec;
  if (!fs::exists(ProgramPath(kControlCardProgram), ec)) return nullptr;
  return ChildProcess::Start(ProgramPath(kControlCardProgram), {std::to_string(demo::kDemoFrameCardPort)}, error,
                             LogPath("LxScriptedControlCard.log"));
}

std::unique_ptr<ChildProcess> ControllerSite::StartSupervisor(std::string* error) const {
  std::vector<std::string> arguments{"--grace-seconds=" + std::to_string(kServiceStopGrace.count())};
  arguments.insert(arguments.end(), std::begin(kSupervisedServices), std::end(kSupervisedServices));
  return ChildProcess::Start(ProgramPath(kSupervisorProgram), arguments, error);
}

namespace {

// The text cells of a query's column; nothing when the query fails (no rows: none).
std::optional<std::vector<std::string>> ReadColumn(db::Connection& control, const std::string& sql,
                                                   std::size_t column, ResultTable* rows) {
  std::string error;
  *rows = ResultTable{};
  const HRESULT read = control.Query(sql, rows, &error);
  if (read == E_NOCURRENTRECORD) return std::vector<std::string>{};
  if (FAILED(read) || rows->ColumnCount() <= column) return std::nullopt;
  std::vector<std::string> cells(rows->RowCount());
  for (std::size_t row = 0; row < rows->RowCount(); ++row) rows->At(column, row).ToText(cells[row]);
  return cells;
}

}  // namespace

std::optional<HostCatalog> ControllerSite::ReadHostCatalog() const {
  HRESULT hr = S_OK;
  std::string error;
  const auto control = db::Connection::Open(ToConnectTarget(CLxDbConn::GetControlConnectString(), LoadDbSettings()),
                                            db::AccessMode::ReadOnly, &hr, &error);
  if (!control) return std::nullopt;
  HostCatalog catalog;
  catalog.hostName = GetComputerName();
  ResultTable rows;
  const std::string named = " WHERE Host_Name = " + CLxDbUtils::QuoteLiteral(catalog.hostName);
  const std::optional<std::vector<std::string>> hosts = ReadColumn(*control, "SELECT Host_Name FROM Host", 0, &rows);
  const std::optional<std::vector<std::string>> all = ReadColumn(*control, "SELECT App_ID FROM App", 0, &rows);
  // As the master looks the host up: by the catalog's own comparison of names, its first row.
  const std::optional<std::vector<std::string>> own = ReadColumn(*control, "SELECT Host_ID FROM Host" + named, 0, &rows);
  if (!hosts || !all || !own) return std::nullopt;
  catalog.hostNames = *hosts;
  catalog.appRows = static_cast<std::int32_t>(all->size());
  std::int32_t hostId = 0;
  catalog.hostFound = !own->empty() && rows.At(0, 0).ToInt32(hostId);
  if (!catalog.hostFound) return catalog;
  const std::string ofHost =
      "SELECT App_ID, App_Type, App_Name FROM App INNER JOIN ControlPoint ON App_ControlPoint = ControlPoint_ID "
      "WHERE ControlPoint_Host = " + std::to_string(hostId) + " ORDER BY App_ID";
  if (!ReadColumn(*control, ofHost, 2, &rows)) return std::nullopt;
  for (std::size_t row = 0; row < rows.RowCount(); ++row) {
    ConfiguredApp app;
    rows.At(2, row).ToText(app.name);
    if (rows.At(0, row).ToInt32(app.id) && rows.At(1, row).ToInt32(app.type)) catalog.apps.push_back(std::move(app));
  }
  return catalog;
}

void ControllerSite::RemoveRunFiles() const {
  std::error_code ec;
  for (const char* file : {"bus", "bus.conf"}) fs::remove(runDir + "/" + file, ec);
}

bool ControllerSite::TakeServiceAccount(const std::string& account, const SkipReport& report,
                                       std::string* error) const {
  const passwd* entry = ::getpwnam(account.c_str());
  if (entry == nullptr) {
    *error = "no account " + account + " to run as";
    return false;
  }
  // The private bus's service folder, under root's install tree, is the one folder the run writes
  // that the setup program does not give to the account: made (or taken back from an earlier run
  // of root's) before root is given up, never through a link.
  const FileOwner owner{entry->pw_uid, entry->pw_gid};
  std::string failed;
  if (!MakeFolderSafely(BusServicesDir(), 0755, owner, error) ||
      !GiveTreeSafely(BusServicesDir(), 0, owner, report, &failed)) {
    if (error->empty()) *error = "cannot give " + failed + " to " + account;
    return false;
  }
  // The run keeps what it declares: seeing which program each of the controller's runs.
  return TakeAccount(account, DeclaredCapabilities("LxRun"), error);
}

}  // namespace lx::run
