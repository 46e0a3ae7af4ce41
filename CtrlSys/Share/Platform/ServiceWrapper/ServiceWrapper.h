// The shell of a system service program: its command line (register, install, remove, or run),
// its run in the foreground under systemd or the supervisor until SIGTERM or SIGINT asks it to
// stop, and its own few messages to the system log or to standard output. It knows nothing of
// the program: the program gives it a service name, a body and a stop request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lx {

// What a service program's first argument asks for. The option is matched without its
// delimiter ('-' or '/') in any case; further arguments are not looked at. kHelp: "--help" and
// the other help requests of Platform/Sys/ProgramUsage.h.
enum class ServiceCommand { kRun, kRegister, kInstall, kUninstall, kHelp, kBadDelimiter, kUnknownOption };
ServiceCommand ParseServiceCommand(const std::vector<std::string>& arguments);

// Exit codes of a service program.
inline constexpr int kServiceExitDone = 0;
inline constexpr int kServiceExitFailed = 1;    // the install, removal or run did not happen
inline constexpr int kServiceExitBadUsage = 2;  // the command line was not understood

// Where a service is installed and removed: systemd's unit folder, or nothing to do where the
// supervisor runs the programs of its folder.
class IServiceInstaller {
 public:
  enum class Outcome { kDone, kExists, kNotInstalled, kStillRunning, kFailed };
  struct Result {
    Outcome outcome = Outcome::kFailed;
    std::string detail;  // the manager's own words for kFailed
  };
  virtual ~IServiceInstaller() = default;
  virtual Result Install(const std::string& serviceName) = 0;
  virtual Result Uninstall(const std::string& serviceName) = 0;
};

// systemd where it runs (the unit file the install put in "<lib>/systemd/system" beside the
// program folder, linked with systemctl and left disabled), else the supervisor's.
std::unique_ptr<IServiceInstaller> MakeServiceInstaller();

class ServiceWrapper {
 public:
  using Body = std::function<void()>;         // the service's work; returns once asked to stop
  using StopRequest = std::function<void()>;  // asks the body to return; called on another thread

  explicit ServiceWrapper(std::string serviceName,
                          std::unique_ptr<IServiceInstaller> installer = MakeServiceInstaller());
  ~ServiceWrapper();
  ServiceWrapper(const ServiceWrapper&) = delete;
  ServiceWrapper& operator=(const ServiceWrapper&) = delete;

  const std::string& ServiceName() const { return m_name; }
  // Messages go to the system log under the service name (true) or to standard output (false).
  void SetReportToEventLog(bool on) { m_reportToEventLog = on; }

  // Each prints what happened and answers whether it was done.
  bool InstallService();
  bool UninstallService();
  // Removes an installed, stopped service; installs it when there was none to remove.
  bool RegisterService();

  // Runs the body on a thread of its own until it returns. SIGTERM and SIGINT call the stop
  // request (once); the process's other threads never see them. False without a name, body or
  // stop request.
  bool RunService(const Body& body, const StopRequest& stop);

  // The whole command line of a service program: its exit code. `usage` (the program and its
  // switches) follows "usage: " for a help request (exit 0, on standard output) and for an unknown
  // option, which "<program>: Not a valid option: <option>" names first (on standard error; the
  // program by its file name).
  int RunCommandLine(const std::vector<std::string>& arguments, const Body& body, const StopRequest& stop,
                     const std::string& usage);

  void LogMessage(const std::string& message);

 private:
  void PrintLine(const std::string& line);
  // `usage` without its leading blanks; the name when it is empty.
  std::string UsageLine(const std::string& usage) const;
  bool Report(const IServiceInstaller::Result& result, const std::string& doneText);

  const std::string m_name;
  std::unique_ptr<IServiceInstaller> m_installer;
  bool m_reportToEventLog = false;
};

}  // namespace lx
