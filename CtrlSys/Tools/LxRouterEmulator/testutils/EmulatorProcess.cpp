/*
 * Runs the router emulator as a child process whose standard output and error come back through
 * one pipe. A reader thread cuts that stream into lines, stores them under m_mutex and wakes the
 * waiting calls, which search the stored lines. The end of the output sets m_ended, which stands
 * for the program's end: it releases waiters early and lets the exit code be collected. m_pid goes
 * back to -1 once the child has been collected, so that no later signal goes to a stale id.
 */
#include "LxRouterEmulator/testutils/EmulatorProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace lx::testing {

namespace {

constexpr char kListening[] = "Listening on TCP and UDP port ";

}  // namespace

EmulatorProcess::EmulatorProcess(const std::vector<std::string>& levels, std::uint16_t port) {
  int out[2];
  // Close-on-exec keeps both pipe ends out of other programs started from here; a write end held
  // there would delay the end of output. The copies dup2 makes do not carry the flag.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("EmulatorProcess: no pipe");
  std::vector<std::string> args{LX_ROUTER_EMULATOR_PROGRAM, "--port", std::to_string(port)};
  args.insert(args.end(), levels.begin(), levels.end());
  m_pid = ::fork();
  if (m_pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The reader owns the read end and closes it. It sees the end of output only because the
  // parent's write end is closed by now.
  m_reader = std::thread([this, fd = out[0]] { ReadOutput(fd); });
  if (!WaitForLine(kListening)) return;  // the caller looks at the output or the exit code
  std::lock_guard lock(m_mutex);
  for (const auto& line : m_lines) {
    if (line.rfind(kListening, 0) == 0) {
      // sizeof counts the terminating null, hence the 1 taken off to reach the first digit.
      m_port = static_cast<std::uint16_t>(std::stoi(line.substr(sizeof kListening - 1)));
    }
  }
}

EmulatorProcess::~EmulatorProcess() {
  // Must come before the join: the reader returns only when the program's output ends.
  Terminate();
  m_reader.join();
}

int EmulatorProcess::Terminate(std::chrono::milliseconds timeout) {
  if (m_pid <= 0) return -1;
  ::kill(m_pid, SIGTERM);
  const int code = WaitForExit(timeout);
  // Still positive means that WaitForExit did not collect the child in time.
  if (m_pid > 0) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  return code;
}

bool EmulatorProcess::SetFault(bool on) {
  if (m_pid <= 0) return false;
  const char* line = on ? "Fault raised" : "Fault cleared";
  std::size_t before = 0;
  {
    std::lock_guard lock(m_mutex);
    // Counted before the signal, so that a line from an earlier call is not taken for this one's:
    // with one already there, the wait is for a second.
    before = Count(line);
  }
  ::kill(m_pid, on ? SIGUSR1 : SIGUSR2);
  return CountLines(line, before + 1) > before;
}

void EmulatorProcess::ReadOutput(int fd) {
  // Keeps the start of a line that one read cuts off until a later read brings its newline.
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::vector<std::string> complete;
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      complete.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
    std::lock_guard lock(m_mutex);
    m_lines.insert(m_lines.end(), complete.begin(), complete.end());
    m_changed.notify_all();
  }
  ::close(fd);
  std::lock_guard lock(m_mutex);
  m_ended = true;
  m_changed.notify_all();
}

std::vector<std::string> EmulatorProcess::Lines() const {
  std::lock_guard lock(m_mutex);
  return m_lines;
}

bool EmulatorProcess::HasLine(const std::string& text) const {
  return std::any_of(m_lines.begin(), m_lines.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::size_t EmulatorProcess::Count(const std::string& text) const {
  return static_cast<std::size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& l) {
    return l.find(text) != std::string::npos;
  }));
}

std::size_t EmulatorProcess::CountLines(const std::string& text, std::size_t count,
                                        std::chrono::milliseconds timeout) const {
  constexpr auto kSettle = std::chrono::milliseconds(50);
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, timeout, [&] { return Count(text) >= count || m_ended; });
  // Ends early only on a line too many, so an exact count costs the full 50 ms.
  m_changed.wait_for(lock, kSettle, [&] { return Count(text) > count || m_ended; });
  return Count(text);
}

bool EmulatorProcess::WaitForLine(const std::string& text,
                                  std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  // The wait also succeeds when the output ends, so the text is looked for once more.
  return m_changed.wait_for(lock, timeout, [&] { return HasLine(text) || m_ended; }) &&
         HasLine(text);
}

int EmulatorProcess::WaitForExit(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [&] { return m_ended; })) return -1;
  }
  int status = 0;
  if (::waitpid(m_pid, &status, 0) != m_pid) return -1;
  m_pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lx::testing
