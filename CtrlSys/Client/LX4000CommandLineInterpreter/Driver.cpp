#include "LX4000CommandLineInterpreter/Driver.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>

#include "LX4000CommandLineInterpreter/CommandTable.h"
#include "LX4000CommandLineInterpreter/ConsoleText.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Sys/Processes.h"
#include "Platform/Sys/TickCount.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"
#include "Utilities/CtrlState/Ipv4Text.h"

namespace lx::cli {

namespace {

constexpr const char* kStateClientName = "LX4000CommandLineInterpreter";
constexpr const char* kDefaultsFile = "C:\\quorvex\\ardo\\usersys\\live\\lxroute-defaults";

using ProcessorList = std::vector<std::unique_ptr<CLX4000CommandProcessor>>;

void PrintUsage(ConsoleText& console) {
  console.Print(TextColour::kRed,
                "\nLX4000 Command line interpreter usage: \n\nLX4000 [[--IP]:[LX4000 SYSTEM IP]] [[--RIP:[ROUTER IP]] "
                "[[--F]:[INPUT FILE]] [SUBCOMMAND] [ARGS]\n\n");
  console.Print(TextColour::kGreen,
                "\t--IP\tOptionally specifies the IP address of the LX4000 system.\n\n"
                "\t--RIP\tOptionally specifies the IP address of the router.\n\n"
                "\t--F\tOptionally specifies a file to read instead of the command line.\n\n");
  console.Print(TextColour::kCyan, "SUBCOMMANDS :\n\n\t/?\tShow this usage message\n");
  for (const CommandEntry& entry : CommandTable()) console.Print(TextColour::kCyan, entry.usage());
  console.Print(TextColour::kGreen,
                "\nIf your source, destination, or level names include spaces enclose them\nin double quotes.\n");
}

void PrintLines(ConsoleText& console, const std::vector<std::string>& lines, const char* prefix) {
  std::string text;
  for (const std::string& line : lines) text += "\n" + (prefix + line);
  console.Print(TextColour::kRed, text + "\n");
}

void PrintReport(ConsoleText& console, std::uint32_t elapsedMs, std::uint32_t takes) {
  std::string report = "Elapsed time for all commmands: " + std::to_string(elapsedMs) + "msec\n";
  if (takes != 0) {
    const std::uint64_t perSecond = std::uint64_t{takes} * 1000 / std::max<std::uint32_t>(elapsedMs, 1);
    report += "Total take commands sent: " + std::to_string(takes) + "\n";
    report += "Throughput: " + std::to_string(perSecond) + " takes per second.\n";
  }
  console.Print(TextColour::kRed, report);
}

class Run {
 public:
  Run(const std::vector<std::string>& arguments, CLX4000CommandLine& commandLine, const DriverServices& services)
      : m_arguments(arguments),
        m_commandLine(commandLine),
        m_services(services),
        m_console(commandLine.Out(), services.colours) {}

  int Go() {
    std::vector<std::string> tokens = m_arguments;
    if (tokens.size() <= 1) {
      // The system master runs the program so at every start-up: without a defaults file there
      // is nothing to do, and nothing to say.
      std::error_code missing;
      if (!std::filesystem::exists(DefaultsFilePath(), missing)) return kExitSuccess;
      tokens = {m_arguments.empty() ? "lxroute" : m_arguments[0], kScriptOption, DefaultsFilePath()};
    }
    Out() << "Executing lxroute.exe \n";
    for (std::size_t i = 1; i < tokens.size(); ++i) Out() << tokens[i] << '\n';
    Out().flush();  // a script reading the output through a pipe sees each step as it happens

    DispatchResult dispatch = DispatchCommandLine(tokens, m_commandLine, m_parseMessages, m_services.dispatch);
    m_needsSystem = dispatch.needsSystem;
    if (dispatch.failed) return BadArguments(dispatch.refused);
    ProcessorList& processors = dispatch.processors;
    if (processors.empty() || !dispatch.unknownOption.empty()) {
      // A mistyped option must not leave the commands beside it to run as if it were not there.
      if (!dispatch.usageAsked && !dispatch.unknownOption.empty()) {
        Out() << "lxroute: unknown option " << dispatch.unknownOption << '\n';
      }
      PrintUsage(m_console);
      m_commandLine.ReleaseConnections();
      return kExitUsage;
    }
    // The commands that need the system name its devices and levels: from the catalogs.
    if (m_needsSystem && !m_commandLine.CatalogsReadable()) return CatalogUnreadable();
    if (m_needsSystem) CheckConnection();
    if (!m_abort) {
      for (const auto& processor : processors) {
        if (processor->ParseArguments()) continue;
        if (const int code = CatalogUnreadable(); code != 0) return code;
        return BadArguments(processor.get());
      }
    }
    const std::uint32_t start = GetTickCount();
    bool allSucceeded = !m_abort;
    if (!m_abort) {
      for (const auto& processor : processors) {
        if (m_commandLine.ShutdownRequested()) {
          allSucceeded = false;
          break;
        }
        if (!processor->Execute()) {
          if (const int code = CatalogUnreadable(); code != 0) return code;
          allSucceeded = false;
          m_failedRunSteps.insert(processor.get());
          Out() << "Error running command: " << processor->GetArgumentText() << '\n';
          PrintLines(m_console, m_commandLine.TakeErrors(), "\t");
        }
        Out().flush();
      }
    }
    // What the working commands get wrong from here on is reported as it happens, and fails
    // the run.
    if (!WaitWhileWorking(processors)) allSucceeded = false;
    PrintReport(m_console, GetTickCount() - start, m_commandLine.TakeCount());
    processors.clear();
    m_commandLine.ReleaseConnections();
    return allSucceeded ? kExitSuccess : kExitCommandFailed;
  }

 private:
  std::ostream& Out() { return m_commandLine.Out(); }

  int BadArguments(const CLX4000CommandProcessor* processor) {
    if (processor != nullptr) Out() << "Error parsing command line: " << processor->GetArgumentText() << '\n';
    PrintLines(m_console, m_parseMessages.lines, "");
    if (!m_commandLine.Errors().empty()) PrintLines(m_console, m_commandLine.Errors(), "\t");
    PrintUsage(m_console);
    m_commandLine.ReleaseConnections();
    return kExitBadArguments;
  }

  // A command that needs the catalogs, which this account may not read: the one line that says
  // which file and what to do, and the run ends (kExitCommandFailed); 0 while nothing was found
  // unreadable.
  int CatalogUnreadable() {
    const std::string& problem = m_commandLine.CatalogProblem();
    if (problem.empty()) return 0;
    m_console.Print(TextColour::kRed, "lxroute: " + problem + "\n");
    m_commandLine.ReleaseConnections();
    return kExitCommandFailed;
  }

  void CheckConnection() {
    CEECPProtocolClient* client = m_commandLine.GetClient();
    if (client != nullptr && client->IsConnected()) m_controllerAddress = FormatDottedIPv4(client->ConnectedAddress());
    if (client == nullptr || !client->IsConnected() || !m_services.controllerIsActive(m_controllerAddress)) {
      Out() << "Not connected to controller, setting abort flag.\n";
      m_abort = true;
    }
  }

  bool ControllerLost() {
    return m_abort || !m_commandLine.IsConnected() || m_commandLine.HasReconnected() ||
           !m_services.controllerIsActive(m_controllerAddress);
  }

  // While a command keeps working: its timers run, and the controller is checked every period.
  // False when a working command reported an error.
  bool WaitWhileWorking(const ProcessorList& processors) {
    bool clean = true;
    // A command whose run step failed has nothing to keep working on.
    const auto allComplete = [&] {
      return std::all_of(processors.begin(), processors.end(),
                         [&](const auto& p) { return m_failedRunSteps.contains(p.get()) || p->IsComplete(); });
    };
    while (!allComplete()) {
      const bool stopped = m_commandLine.WaitServingTimers(CommandTimers::Clock::now() + m_services.checkPeriod);
      clean &= ReportWorkingErrors();
      if (stopped) break;
      if (!Out()) {
        // Nobody reads the output any more (a pipe's reader went): the run ends as on a stop.
        m_commandLine.RequestShutdown();
        break;
      }
      if (m_needsSystem && ControllerLost()) {
        Restart();
        break;
      }
    }
    return ReportWorkingErrors() && clean;
  }

  // Prints the errors of the working commands since the last report; false when there were any.
  bool ReportWorkingErrors() {
    const std::vector<std::string> errors = m_commandLine.TakeErrors();
    if (errors.empty()) return true;
    Out() << "Error while commands kept working:\n";
    PrintLines(m_console, errors, "\t");
    Out().flush();
    return false;
  }

  void Restart() {
    Out() << "Not connected to active controller, preparing to restart." << std::endl;
    if (m_commandLine.WaitForShutdown(m_services.restartPause)) return;
    if (m_services.restoreSystemAddress) m_services.restoreSystemAddress();
    const std::vector<std::string> arguments(m_arguments.begin() + (m_arguments.empty() ? 0 : 1), m_arguments.end());
    if (const int error = m_services.restart(arguments); error != 0) Out() << "Error " << error << " launching process.";
  }

  const std::vector<std::string>& m_arguments;
  CLX4000CommandLine& m_commandLine;
  const DriverServices& m_services;
  ConsoleText m_console;
  ParseMessages m_parseMessages;
  bool m_needsSystem = false;
  bool m_abort = false;
  std::set<const CLX4000CommandProcessor*> m_failedRunSteps;
  std::string m_controllerAddress;
};

}  // namespace

std::string DefaultsFilePath() { return ToLinuxPath(kDefaultsFile).value_or(kDefaultsFile); }

DriverServices DefaultDriverServices(std::function<bool(const std::string&)> setSystemAddress) {
  DriverServices services;
  auto reader = std::make_shared<std::unique_ptr<LxControllerStateReaderWriter>>();
  services.controllerIsActive = [reader](const std::string& address) {
    if (!*reader) *reader = std::make_unique<LxControllerStateReaderWriter>(kStateClientName);
    bool active = false;
    bool healthy = false;
    (*reader)->QueryControllerState(address, active, healthy);
    return active;
  };
  services.restart = [](const std::vector<std::string>& arguments) {
    const std::optional<std::string> self = ProcessProgramPath(CurrentProcessId());
    return self ? StartDetachedProcess(*self, arguments) : ENOENT;
  };
  services.dispatch.setSystemAddress = std::move(setSystemAddress);
  return services;
}

int RunCommandLine(const std::vector<std::string>& arguments, CLX4000CommandLine& commandLine,
                   const DriverServices& services) {
  return Run(arguments, commandLine, services).Go();
}

}  // namespace lx::cli
