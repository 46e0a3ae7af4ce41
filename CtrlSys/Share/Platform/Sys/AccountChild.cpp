#include "Platform/Sys/AccountChild.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace lx {

namespace {

// In the child of `parent`: the account taken, then the work; its answer written, whether there
// is one the exit code.
[[noreturn]] void BecomeAndWork(pid_t parent, const FileOwner& account, int out, int answer,
                                const std::function<std::optional<std::string>()>& work) {
  if (::dup2(out, STDOUT_FILENO) < 0 || ::dup2(out, STDERR_FILENO) < 0) ::_exit(2);
  ::close(out);
  if (::setgroups(0, nullptr) != 0 || ::setresgid(account.gid, account.gid, account.gid) != 0 ||
      ::setresuid(account.uid, account.uid, account.uid) != 0) {
    std::cout << "Cannot take the account's uid " << account.uid << ": " << std::strerror(errno) << std::endl;
    ::_exit(2);
  }
  // Set once the account is taken: a change of uid clears it. A parent gone before it was set
  // is not waited for.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(2);
  const std::optional<std::string> text = work();
  const bool ok = text && WriteAll(answer, *text);
  std::cout.flush();
  std::fflush(nullptr);
  ::_exit(ok ? 0 : 1);
}

// The lines of `pending` that are whole, or as long as a line may be, to `line` (all of it at
// the end).
void PassLines(std::string& pending, bool atEnd, const std::function<void(const std::string&)>& line) {
  while (!pending.empty()) {
    const std::size_t cut = std::min(pending.find('\n'), kMostAccountChildLine);
    if (cut < pending.size()) {
      line(pending.substr(0, cut));
      pending.erase(0, pending[cut] == '\n' ? cut + 1 : cut);
    } else if (atEnd) {
      line(pending);
      pending.clear();
    } else {
      return;
    }
  }
}

// Reads the child's output and answer until both are closed (Succeeded) or `deadline`
// (TimedOut), or the answer grows past its bound (Failed).
AccountWorkEnd::How Collect(int out, int answer, std::chrono::steady_clock::time_point deadline, AccountWorkEnd& end,
             const std::function<void(const std::string&)>& line) {
  std::string pending;
  char buffer[65536];
  pollfd fds[2] = {{out, POLLIN, 0}, {answer, POLLIN, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = left.count() > 0 ? ::poll(fds, 2, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      end.error = "it did not end in time";
      return AccountWorkEnd::How::TimedOut;
    }
    for (pollfd& p : fds) {
      if (p.fd < 0 || p.revents == 0) continue;
      const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        p.fd = -1;
      } else if (&p == &fds[0]) {
        pending.append(buffer, static_cast<std::size_t>(n));
        PassLines(pending, false, line);
      } else if (end.answer.size() + static_cast<std::size_t>(n) > kMostAccountAnswer) {
        end.error = "its answer is larger than " + std::to_string(kMostAccountAnswer >> 20) +
                    " MiB, more than any the work gives: the account's files it read are not what they should be";
        return AccountWorkEnd::How::Failed;
      } else {
        end.answer.append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  PassLines(pending, true, line);
  return AccountWorkEnd::How::Succeeded;
}

// Whether `child` has ended by `deadline` (its output closed, it may still be running).
bool EndsBy(pid_t child, std::chrono::steady_clock::time_point deadline) {
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (handle < 0) return false;
  pollfd fd{handle, POLLIN, 0};
  int ready = 0;
  do {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    ready = ::poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
  } while (ready < 0 && errno == EINTR);
  ::close(handle);
  return ready > 0;
}

}  // namespace

AccountWorkEnd RunAsAccountChild(const FileOwner& account, std::chrono::milliseconds limit,
                                 const std::function<std::optional<std::string>()>& work,
                                 const std::function<void(const std::string&)>& line) {
  AccountWorkEnd end;
  int out[2];
  int answer[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    end.error = std::strerror(errno);
    return end;
  }
  if (::pipe2(answer, O_CLOEXEC) != 0) {
    end.error = std::strerror(errno);
    ::close(out[0]);
    ::close(out[1]);
    return end;
  }
  std::cout.flush();
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    ::close(answer[0]);
    BecomeAndWork(parent, account, out[1], answer[1], work);
  }
  const int forkError = errno;
  ::close(out[1]);
  ::close(answer[1]);
  if (child < 0) {
    ::close(out[0]);
    ::close(answer[0]);
    end.error = std::strerror(forkError);
    return end;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  AccountWorkEnd::How collected = Collect(out[0], answer[0], deadline, end, line);
  ::close(out[0]);
  ::close(answer[0]);
  if (collected == AccountWorkEnd::How::Succeeded && !EndsBy(child, deadline)) {
    collected = AccountWorkEnd::How::TimedOut;
    end.error = "it did not end in time";
  }
  if (collected != AccountWorkEnd::How::Succeeded) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (collected != AccountWorkEnd::How::Succeeded) {
    end.how = collected;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    end.how = AccountWorkEnd::How::Succeeded;
  } else {
    end.how = AccountWorkEnd::How::Failed;
    end.error = WIFSIGNALED(status) ? "it was ended by signal " + std::to_string(WTERMSIG(status))
                                    : "it ended with exit code " + std::to_string(WEXITSTATUS(status));
  }
  return end;
}

}  // namespace lx
