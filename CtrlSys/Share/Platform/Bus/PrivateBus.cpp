#include "Platform/Bus/PrivateBus.h"

#include "Platform/Bus/BusLimits.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace lx::bus {

namespace {

// Text placed into the XML configuration: the characters XML gives a meaning to are escaped.
std::string XmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

constexpr int kStartTimeoutMs = 10000;

}  // namespace

std::string DaemonLimitsXml(const std::string& indent) {
  std::string xml;
#define LX_BUS_LIMIT(name, value) xml += indent + "<limit name=\"" #name "\">" #value "</limit>\n";
#include "Platform/Bus/BusLimits.def"
#undef LX_BUS_LIMIT
  return xml;
}

std::string PrivateBus::Configuration(const std::string& socketPath, const std::string& serviceDir) {
  // Only connections of the same user authenticate (EXTERNAL); among them everything is allowed,
  // as on a session bus.
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" + XmlText(socketPath) + "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <servicedir>" + XmlText(serviceDir) + "</servicedir>\n" +
         DaemonLimitsXml("  ") +
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

std::unique_ptr<PrivateBus> PrivateBus::Start(const std::string& runDir, const std::string& serviceDir,
                                              std::string* error, const std::string& outputFile) {
  auto fail = [error](std::string why) -> std::unique_ptr<PrivateBus> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  std::error_code ec;
  std::filesystem::create_directories(runDir, ec);
  std::filesystem::create_directories(serviceDir, ec);
  const std::string configPath = runDir + "/bus.conf";
  {
    std::ofstream config(configPath, std::ios::trunc);
    config << Configuration(runDir + "/bus", serviceDir);
    if (!config) return fail("cannot write " + configPath);
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return fail(std::string("pipe: ") + std::strerror(errno));

  std::string configArg = "--config-file=" + configPath;
  char program[] = "dbus-daemon";
  char nofork[] = "--nofork";
  char printAddress[] = "--print-address=3";
  char* argv[] = {program, configArg.data(), nofork, printAddress, nullptr};
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return fail(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0) {
    // The daemon ends with the thread that started it, also when that one is killed, so that
    // no bus outlives its test or run.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    // A caller that takes SIGTERM and SIGINT as requests blocks them; the daemon, and the
    // servers it starts, must not inherit that.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Nor a terminal's Ctrl-C: the caller stops the bus once the servers on it are down.
    setpgid(0, 0);
    if (!outputFile.empty()) {
      const int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (output < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0) _exit(127);
      if (output > STDERR_FILENO && output != pipeFds[1]) close(output);
    }
    if (dup2(pipeFds[1], 3) < 0) _exit(127);
    if (pipeFds[0] != 3) close(pipeFds[0]);
    if (pipeFds[1] != 3) close(pipeFds[1]);
    execvp(program, argv);
    _exit(127);
  }
  close(pipeFds[1]);
  std::unique_ptr<PrivateBus> bus(new PrivateBus(pid, ""));  // stops the daemon on any failure below
  std::string line;
  char buffer[512];
  pollfd pfd{pipeFds[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos) {
    if (poll(&pfd, 1, kStartTimeoutMs) <= 0) break;
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  auto end = line.find('\n');
  if (end == std::string::npos || end == 0) return fail("dbus-daemon did not report its address");
  bus->m_address = line.substr(0, end);
  return bus;
}

PrivateBus::~PrivateBus() {
  if (m_pid <= 0) return;
  kill(m_pid, SIGTERM);
  int status = 0;
  while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace lx::bus
