/*
 * Forks a child that changes account and runs the work, while the parent gathers its output
 * through a pipe and then its exit code. The result keeps code -1 when the pipe or the fork fails,
 * or a signal ends the child.
 */
#include "Platform/Sys/testutils/AsAccount.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace lx::testing {

namespace {

// The user goes last: once root is given up, the groups could no longer be changed.
bool TakeAccount(uid_t uid, gid_t gid) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0 &&
         ::geteuid() == uid;
}

std::string ReadAll(int fd) {
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(n));
  return all;
}

}  // namespace

AsAccountResult RunAsAccount(uid_t uid, gid_t gid, const std::function<int()>& work,
                             std::initializer_list<int> captured) {
  AsAccountResult result;
  int out[2];
  if (::pipe(out) != 0) return result;
  std::cout.flush();  // nothing buffered before the fork is written twice
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    for (const int fd : captured) ::dup2(out[1], fd);
    const int code = TakeAccount(uid, gid) ? work() : AsAccountResult::kNotTaken;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(code);
  }
  ::close(out[1]);
  // Read before the wait, since a child filling the pipe would block and never exit. The read ends
  // once no process holds the write end, so the parent closes its own first.
  if (child > 0) result.output = ReadAll(out[0]);
  ::close(out[0]);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) result.code = WEXITSTATUS(status);
  return result;
}

}  // namespace lx::testing
