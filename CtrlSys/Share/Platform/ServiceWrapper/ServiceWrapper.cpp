/*
 * Gives a program its service command line: the first argument selects running, installing,
 * removing, toggling the installation or help, and the outcome becomes the exit code.
 * RunCommandLine parses the argument and hands on to the matching method; installing and removing
 * go through the installer and are put into words by Report. RunService runs the body on a second
 * thread while the calling thread waits for a stop signal or the body's end. Signals are blocked
 * before that thread exists, so they arrive only through a descriptor.
 */
#include "Platform/ServiceWrapper/ServiceWrapper.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>

#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/EventLog.h"
#include "Platform/Sys/ProgramUsage.h"

namespace lx {

// Only the first argument counts. "/InstallService" loses its delimiter, is lowered to
// "installservice" and gives kInstall; "--install" leaves "-install" and is an unknown option.
ServiceCommand ParseServiceCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return ServiceCommand::kRun;
  const std::string& first = arguments.front();
  // Asked before the delimiter check, so that a help request is not refused for its first
  // character.
  if (IsHelpRequest(first)) return ServiceCommand::kHelp;
  if (first.empty() || (first[0] != '-' && first[0] != '/')) return ServiceCommand::kBadDelimiter;
  std::string option = first.substr(1);
  std::transform(option.begin(), option.end(), option.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (option == "service") return ServiceCommand::kRegister;
  if (option == "installservice" || option == "install") return ServiceCommand::kInstall;
  if (option == "uninstallservice" || option == "uninstall") return ServiceCommand::kUninstall;
  return ServiceCommand::kUnknownOption;
}

ServiceWrapper::ServiceWrapper(std::string serviceName, std::unique_ptr<IServiceInstaller> installer)
    : m_name(std::move(serviceName)), m_installer(std::move(installer)) {}

ServiceWrapper::~ServiceWrapper() = default;

// Drops leading spaces; a usage text that is empty or all spaces gives the service's name instead.
std::string ServiceWrapper::UsageLine(const std::string& usage) const {
  const std::size_t start = usage.find_first_not_of(' ');
  return start == std::string::npos ? m_name : usage.substr(start);
}

void ServiceWrapper::PrintLine(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  // Flushed at once, as output to a pipe or a file is otherwise held back until the buffer fills.
  std::fflush(stdout);
}

bool ServiceWrapper::Report(const IServiceInstaller::Result& result, const std::string& doneText) {
  using Outcome = IServiceInstaller::Outcome;
  switch (result.outcome) {
    case Outcome::kDone:
      PrintLine(m_name + doneText);
      return true;
    case Outcome::kExists:
      PrintLine(m_name + " already exists");
      return false;
    case Outcome::kStillRunning:
      PrintLine(m_name + " is still Running");
      return false;
    // Silent, so that RegisterService can go on to install without first printing a failure.
    case Outcome::kNotInstalled:
      return false;
    case Outcome::kFailed:
      PrintLine(m_name + " could not be changed: " + result.detail);
      return false;
  }
  return false;
}

bool ServiceWrapper::InstallService() {
  if (m_name.empty() || !m_installer) return false;
  return Report(m_installer->Install(m_name), " installed successfully");
}

bool ServiceWrapper::UninstallService() {
  if (m_name.empty() || !m_installer) return false;
  return Report(m_installer->Uninstall(m_name), " removed successfully");
}

// Works as a toggle: a service that is not installed makes the removal fail silently, and the
// installation follows. Any other failed removal goes on to the installation too, so a running
// systemd unit is reported as still running and then as already existing, and the result is false.
bool ServiceWrapper::RegisterService() { return UninstallService() || InstallService(); }

namespace {

// Closes a descriptor when it goes out of scope.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

bool ServiceWrapper::RunService(const Body& body, const StopRequest& stop) {
  if (m_name.empty() || !body || !stop) return false;
  // Blocked before the body's thread starts, so that no thread of the program takes them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // A signalfd delivers only blocked signals; unblocked, SIGTERM would end the program by its
  // default action. The new thread inherits this mask.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  FdCloser signalFd{signalfd(-1, &signals, SFD_CLOEXEC)};
  FdCloser bodyEnded{eventfd(0, EFD_CLOEXEC)};
  // Checked before the thread is started, so this return leaves no thread to join.
  if (signalFd.fd < 0 || bodyEnded.fd < 0) {
    LogMessage("ServiceWrapper::RunService: cannot wait for signals");
    return false;
  }
  LogMessage(m_name + " started");
  std::thread serviceMain([&] {
    body();
    // An eventfd takes writes of eight bytes; the non-zero count makes it readable and wakes the
    // poll below.
    const std::uint64_t one = 1;
    (void)!write(bodyEnded.fd, &one, sizeof one);
  });
  bool stopAsked = false;
  for (;;) {
    pollfd fds[2] = {{signalFd.fd, POLLIN, 0}, {bodyEnded.fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;  // EINTR
    // The body's end is looked at before the signal, so a body that has already returned is not
    // asked to stop.
    if (fds[1].revents != 0) break;
    signalfd_siginfo info{};
    // Reading takes the signal off the descriptor, or poll would return at once again. Later
    // signals are read and dropped, so stop is called at most once.
    if (read(signalFd.fd, &info, sizeof info) != sizeof info || stopAsked) continue;
    stopAsked = true;
    LogMessage(m_name + " stopping");
    // Runs on the waiting thread while the body is still at work. It only asks: the loop goes on,
    // without a time limit, until the body returns.
    stop();
  }
  // The thread uses this function's locals by reference, so it must have ended before they go.
  serviceMain.join();
  return true;
}

int ServiceWrapper::RunCommandLine(const std::vector<std::string>& arguments, const Body& body,
                                   const StopRequest& stop, const std::string& usage) {
  switch (ParseServiceCommand(arguments)) {
    case ServiceCommand::kRun:
      return RunService(body, stop) ? kServiceExitDone : kServiceExitFailed;
    case ServiceCommand::kRegister:
      return RegisterService() ? kServiceExitDone : kServiceExitFailed;
    case ServiceCommand::kInstall:
      return InstallService() ? kServiceExitDone : kServiceExitFailed;
    case ServiceCommand::kUninstall:
      return UninstallService() ? kServiceExitDone : kServiceExitFailed;
    case ServiceCommand::kHelp:
      return AnswerHelp(UsageLine(usage));
    case ServiceCommand::kBadDelimiter:
      PrintLine("Invalid argument delimiter: Use either '-' or '/'");
      return kServiceExitBadUsage;
    case ServiceCommand::kUnknownOption:
      // kUnknownOption is returned only when there is a first argument, so front() has one to
      // give.
      RefuseCommandLine(ProgramName(CurrentProgramPath().c_str()), "Not a valid option: " + arguments.front(),
                        UsageLine(usage));
      return kServiceExitBadUsage;
  }
  return kServiceExitBadUsage;
}

// Printing works without a name; the event log is opened under the service's name, so without one
// the message is dropped.
void ServiceWrapper::LogMessage(const std::string& message) {
  if (!m_reportToEventLog) {
    PrintLine(message);
    return;
  }
  if (m_name.empty()) return;
  EventLog(m_name).Report(EventType::kInformation, message);
}

}  // namespace lx
