// RunUntilKilled: for tests that kill a process in the middle of its work. Runs `program` (with
// `arguments`) with its standard output read line by line into `onLine` until `enough` holds (or the output ends), kills
// it with SIGKILL, and reads on to the end what it wrote before the kill. Answers nullopt when the
// kill ended it, else the exit code it ended with on its own (-1 when it could not be started).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lx::testing {

inline std::optional<int> RunUntilKilled(const char* program, const std::function<void(const char* line)>& onLine,
                                         const std::function<bool()>& enough,
                                         const std::vector<std::string>& arguments = {}) {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    ::execv(program, argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  FILE* out = ::fdopen(pipeFds[0], "r");
  char buffer[256];
  while (!enough() && std::fgets(buffer, sizeof buffer, out)) onLine(buffer);
  ::kill(child, SIGKILL);
  // Lines written before the kill still count.
  while (std::fgets(buffer, sizeof buffer, out)) onLine(buffer);
  std::fclose(out);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return std::nullopt;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lx::testing
