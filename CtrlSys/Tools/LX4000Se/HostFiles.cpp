#include "HostFiles.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/UserAccount.h"
#include "Platform/Sys/SafeFiles.h"

namespace lx::setup {

namespace {
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ':');) fields.push_back(f);
  if (!line.empty() && line.back() == ':') fields.emplace_back();
  return fields;
}

std::optional<std::uint32_t> Number(const std::string& text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned long long n = std::stoull(text);
  if (n > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}
}  // namespace

std::vector<PasswdEntry> ReadPasswd(const SetupContext& c) {
  std::vector<PasswdEntry> entries;
  std::ifstream in(c.Host("/etc/passwd"));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 7) continue;
    const auto uid = Number(f[2]);
    const auto gid = Number(f[3]);
    if (!uid || !gid) continue;
    entries.push_back({f[0], *uid, *gid, f[4], f[6]});
  }
  return entries;
}

std::vector<GroupEntry> ReadGroups(const SetupContext& c) {
  std::vector<GroupEntry> groups;
  std::ifstream in(c.Host("/etc/group"));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = Fields(line);
    const auto gid = f.size() == 4 ? Number(f[2]) : std::nullopt;
    if (!gid) continue;
    GroupEntry group{f[0], *gid, {}};
    std::stringstream list(f[3]);
    for (std::string m; std::getline(list, m, ',');) {
      if (!m.empty()) group.members.push_back(m);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

bool Run(SetupContext& c, const std::string& program, const std::vector<std::string>& arguments) {
  std::string error;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::optional<ProgramOutput> out = RunProgramForOutput(program, argv, &error, true);
  std::string line = program;
  for (const std::string& a : arguments) line += " " + a;
  // What the program said goes into the install log too, a line of the log for each of its lines.
  std::stringstream said(out ? out->output : std::string());
  for (std::string l; std::getline(said, l);) c.log.Print("    " + l);
  if (out && !out->exit.bySignal && out->exit.code == 0) return true;
  if (!out) {
    c.log.Failure(line + " could not be started: " + error);
  } else {
    c.log.Failure(line + (out->exit.bySignal ? " ended by signal " : " ended with exit code ") +
                  std::to_string(out->exit.code));
  }
  return false;
}

namespace {
// The owner's numbers in the root's own account database (which may not be this host's), when
// this process may give files away (as root) and the account exists.
std::optional<FileOwner> OwnerOf(const SetupContext& c, const std::string& owner) {
  const std::optional<UserAccount> self = GetProcessUser();
  if (owner.empty() || !self || self->name != "root") return std::nullopt;
  for (const PasswdEntry& e : ReadPasswd(c)) {
    if (e.name == owner) return FileOwner{e.uid, e.gid};
  }
  return std::nullopt;
}
}  // namespace

bool MakeFolder(SetupContext& c, const std::filesystem::path& folder, std::filesystem::perms mode,
                const std::string& owner, const std::string& group) {
  std::optional<FileOwner> to = OwnerOf(c, owner);
  if (to && !group.empty()) {
    const std::vector<GroupEntry> groups = ReadGroups(c);
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const GroupEntry& g) { return g.name == group; });
    if (found == groups.end()) {
      c.log.Failure("Unable to create " + folder.string() + ": there is no group " + group);
      return false;
    }
    to->gid = found->gid;
  }
  std::string error;
  int code = 0;
  if (!MakeFolderSafely(folder, static_cast<mode_t>(mode), to, &error, &code)) {
    if (code == kRefusedCode) {
      // A link in a folder of another account's is that account's doing: refused, and the rest
      // of the run goes on (a removal or an upgrade is not held up by it).
      c.log.Print(folder.string() + " is skipped: " + error);
    } else {
      c.log.Failure("Unable to create " + folder.string() + ": " + error);
    }
    return false;
  }
  return true;
}

bool GiveTo(SetupContext& c, const std::filesystem::path& path, const std::string& owner) {
  const std::optional<FileOwner> to = OwnerOf(c, owner);
  std::string error;
  if (to && !ChownSafely(path, *to, &error)) {
    c.log.Failure("Cannot give " + path.string() + " to " + owner + ": " + error);
    return false;
  }
  return true;
}

}  // namespace lx::setup

namespace lx::setup {

namespace {

// The child's exit code when the account cannot reach the folder.
constexpr int kFolderOutOfReach = 3;

// In the child: the account taken, `work` run with a console-only log (standard output is the
// pipe to the parent), the answer its exit code.
[[noreturn]] void RunInChild(const SetupContext& c, const FileOwner& owner, const std::filesystem::path& folder,
                             int out, const std::function<bool(SetupContext&)>& work) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) ::_exit(2);
  ::close(out);
  if (::setgroups(0, nullptr) != 0 || ::setresgid(owner.gid, owner.gid, owner.gid) != 0 ||
      ::setresuid(owner.uid, owner.uid, owner.uid) != 0) {
    std::cout << kFailureTag << " - Cannot take the account's uid " << owner.uid << ": " << std::strerror(errno)
              << std::endl;
    ::_exit(2);
  }
  if (::access(folder.c_str(), X_OK) != 0 && errno == EACCES) ::_exit(kFolderOutOfReach);
  SetupLog log{std::filesystem::path()};
  SetupContext own{c.options, log};
  const bool ok = work(own) && log.Failures() == 0;
  std::cout.flush();
  ::_exit(ok ? 0 : 1);
}

// The child's output, line by line into the log, until it ends or `deadline`; false at the deadline.
bool ForwardLines(SetupContext& c, int in, std::chrono::steady_clock::time_point deadline) {
  std::string pending;
  char buffer[4096];
  const std::string failure = std::string(kFailureTag) + " - ";
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{in, POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) pending.append(buffer, static_cast<std::size_t>(n));
    for (auto end = pending.find('\n'); end != std::string::npos || (n <= 0 && !pending.empty());
         end = pending.find('\n')) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end == std::string::npos ? std::string::npos : end + 1);
      if (line.rfind(failure, 0) == 0) {
        c.log.Failure(line.substr(failure.size()));
      } else {
        c.log.Print(line);
      }
    }
    if (n <= 0) return true;
  }
}

}  // namespace

bool RunAsAccount(SetupContext& c, const std::string& owner, const std::filesystem::path& folder,
                  std::chrono::seconds limit, const std::function<bool(SetupContext&)>& work) {
  const std::optional<FileOwner> account = OwnerOf(c, owner);
  if (!account) return work(c);
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) {
    c.log.Failure(std::string("Cannot start a process as ") + owner + ": " + std::strerror(errno));
    return false;
  }
  std::cout.flush();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    RunInChild(c, *account, folder, pipe[1], work);
  }
  const int forkError = errno;
  ::close(pipe[1]);
  if (child < 0) {
    ::close(pipe[0]);
    c.log.Failure(std::string("Cannot start a process as ") + owner + ": " + std::strerror(forkError));
    return false;
  }
  const int failuresBefore = c.log.Failures();
  const bool ended = ForwardLines(c, pipe[0], std::chrono::steady_clock::now() + limit);
  ::close(pipe[0]);
  if (!ended) {
    ::kill(child, SIGKILL);
    c.log.Failure("The work done as " + owner + " did not end within " + std::to_string(limit.count()) +
                  " s: it is stopped (a FIFO or a lock of that account's may hold it)");
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (ended && WIFEXITED(status) && WEXITSTATUS(status) == kFolderOutOfReach) {
    c.log.Print(owner + " cannot reach " + folder.string() + ": the work there is done as root");
    return work(c);
  }
  const bool ok = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok && ended && c.log.Failures() == failuresBefore) {
    c.log.Failure("The work done as " + owner + " failed");
  }
  return ok;
}

}  // namespace lx::setup
