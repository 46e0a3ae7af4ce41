// What every installation step shares: the root folder everything is written under (the host's
// "/" when installing, a scratch folder in tests), the install and user-local roots as the
// installed system sees them, the operator's choices, and the install log.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lx::setup {

struct SetupOptions {
  std::filesystem::path root = "/";
  std::string installRoot = "/opt/quorvex/ardo";
  std::string userLocalRoot = "/var/opt/quorvex/ardo/userlocal";
  // The redundancy and the controller number (1 or 2; 0 when none is named): a first
  // installation takes them (controller 1 when none is named); an installed controller keeps its
  // own unless a pair is named (redundant), and its number unless another is named.
  bool redundant = false;
  std::uint32_t controllerNumber = 0;
  bool postgresql = false;       // the catalogs on a PostgreSQL server instead of SQLite
  bool sqlite = false;           // the catalogs on SQLite, whatever was chosen before
  // The PostgreSQL server and its superuser (the password from $PGPASSWORD, never an argument,
  // then kept root-only for the later runs); empty server: the local socket.
  std::string dbServer;
  int dbPort = 0;
  std::string dbSuperuser = "postgres";
  // How long reading the control catalog as the services account may take (the firewall step's
  // interfaces): the account's catalog never holds root up for longer.
  std::chrono::seconds catalogReadLimit{60};
  // The most one statement of root's on a PostgreSQL server may take (a migration's included), so
  // that no server, nor a lock another session holds there, keeps root's setup waiting for ever.
  std::chrono::seconds dbStatementLimit{300};
  bool demoConfiguration = false;  // a new control catalog gets the demo configuration
  // The firewall file loaded at once and at boot (true), or neither (false: only written), and
  // the control network's interface; not given: what an earlier run chose (kept with the
  // settings), else not loaded and ctrlnet.
  std::optional<bool> loadFirewall;
  std::string controlInterface;
  // The ports the administrator has the firewall open where an operator may move them, by the
  // setting of root's records that keeps them (kPanelServerPortSetting...); not given: the kept ones.
  std::map<std::string, std::vector<int>> firewallPorts;
  // The program the steps ask and tell systemd through (which units run, stop, start, reload);
  // not set: /usr/bin/systemctl where systemd runs this root (SystemdRuns). A test gives a
  // stand-in of its own, for a scratch root that systemd then runs.
  std::optional<std::string> serviceManager;
  // A client computer's answers: the controllers' addresses (the second for a redundant system
  // only), the control GUI's configurations per user (else per computer), one running instance.
  std::string primaryHostIp;
  std::string secondaryHostIp;
  bool perUserConfigurations = false;
  bool singleInstance = false;
};

// Console and install log: every line to both; failure lines carry "[FAILURE]" and are counted.
// The log is appended to without following a link planted in its folder (a link there is a
// failure, and the log is then left alone). Lines printed before the log's folder exists (the
// accounts are made before the folders) are kept and go into the log once it does. A log without
// a file prints to the console only. A failure said already in this run (one file two steps
// refuse) is counted but not said again.
class SetupLog {
 public:
  explicit SetupLog(std::filesystem::path logFile) : m_logFile(std::move(logFile)) {}
  void Print(const std::string& message);
  void Failure(const std::string& message);
  int Failures() const { return m_failures; }
  const std::filesystem::path& File() const { return m_logFile; }

 private:
  void Keep(const std::string& line);

  std::filesystem::path m_logFile;
  int m_failures = 0;
  std::vector<std::string> m_pending;  // bounded: what does not fit is counted in m_dropped
  std::size_t m_dropped = 0;
  bool m_refused = false;
  std::set<std::string> m_failuresSaid;  // bounded: kMostFailuresKept
};

// What begins a failure line: "[FAILURE] - " and the message.
extern const char* const kFailureTag;

struct SetupContext {
  SetupOptions options;
  SetupLog& log;

  // `path` (absolute, as the installed system sees it) under the root.
  std::filesystem::path Host(const std::string& path) const;
  std::filesystem::path Install(const std::string& rest) const { return Host(options.installRoot + "/" + rest); }
  std::filesystem::path UserLocal(const std::string& rest) const {
    return Host(options.userLocalRoot + "/" + rest);
  }
  bool OnThisHost() const { return options.root == "/"; }
  // systemd runs this root (as process 1 of this host, as its own tools check, or as the
  // options' service manager): only then is it told of the units and are services stopped or
  // started, through ServiceManager().
  bool SystemdRuns() const;
  std::string ServiceManager() const { return options.serviceManager.value_or("/usr/bin/systemctl"); }
};

// The install log of a root: <user-local root>/logs/installation/Lx4000Install.log.
std::filesystem::path InstallLogPath(const SetupOptions& options);

}  // namespace lx::setup
