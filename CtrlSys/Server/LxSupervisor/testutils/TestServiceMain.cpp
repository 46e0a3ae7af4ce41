// A stand-in service for the supervisor's tests, copied into a test's program folder under the
// names of services. Its behaviour comes from files in $LX_TEST_SERVICE_STATE named after the
// name it runs under: it appends "started <pid>" to "<name>.log" and then tells "<name> started
// <pid>" on its standard output (the supervisor's, which the tests read), exits with status 1 at
// once when "<name>.fail" exists, with status 0 at once when "<name>.done" exists, ignores SIGTERM when "<name>.stubborn" exists, else appends
// "terminated <pid>" and exits on SIGTERM: with status 1 when "<name>.stopfails" exists (a stop
// that went wrong), else 0.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string g_logPath;

std::string g_terminatedLine;
int g_stopStatus = 0;

void OnTerminate(int) {
  const int fd = ::open(g_logPath.c_str(), O_WRONLY | O_APPEND);
  if (fd >= 0) {
    (void)!::write(fd, g_terminatedLine.data(), g_terminatedLine.size());
    ::close(fd);
  }
  ::_exit(g_stopStatus);
}

}  // namespace

int main(int, char** argv) {
  const char* state = std::getenv("LX_TEST_SERVICE_STATE");
  if (state == nullptr) return 3;
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  const std::filesystem::path folder(state);
  g_logPath = (folder / (name + ".log")).string();
  g_terminatedLine = "terminated " + std::to_string(::getpid()) + "\n";
  g_stopStatus = std::filesystem::exists(folder / (name + ".stopfails")) ? 1 : 0;
  // The signal handling is in place before the start is told.
  struct sigaction action {};
  action.sa_handler = std::filesystem::exists(folder / (name + ".stubborn")) ? SIG_IGN : OnTerminate;
  ::sigaction(SIGTERM, &action, nullptr);
  std::ofstream(g_logPath, std::ios::app) << "started " << ::getpid() << "\n";
  const std::string told = name + " started " + std::to_string(::getpid()) + "\n";
  (void)!::write(STDOUT_FILENO, told.data(), told.size());  // one write: never within a line of the supervisor's
  if (std::filesystem::exists(folder / (name + ".fail"))) return 1;
  if (std::filesystem::exists(folder / (name + ".done"))) return 0;
  for (;;) ::pause();
}
