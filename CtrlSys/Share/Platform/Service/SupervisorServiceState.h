// The supervisor back end: a service runs while its pid file names a live process of the
// service's program (the pid-file contract is in README.md).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "Platform/Service/ServiceStateQuery.h"

namespace lx {

class SupervisorServiceStateQuery : public IServiceStateQuery {
 public:
  // runFolder holds "<Service>.pid"; the supervisor's is "<user-local root>/run".
  explicit SupervisorServiceStateQuery(std::string runFolder) : m_runFolder(std::move(runFolder)) {}
  bool IsServiceRunning(const std::string& serviceName) override;

 private:
  std::string m_runFolder;
};

// The text of a regular file of at most `maxSize` bytes, read without blocking (a fifo in its
// place cannot stall the caller); nothing for anything else.
std::optional<std::string> ReadSmallRegularFile(const std::string& path, std::size_t maxSize);

// The pid a pid file's text names: decimal digits with optional white space around them, a
// value from 1 to the largest pid_t. Nothing for anything else.
std::optional<pid_t> ParsePidFileText(std::string_view text);

// The pid a pid file at `path` names: a regular file of a few bytes (read without blocking, so
// that a fifo in its place cannot stall the caller) whose text ParsePidFileText takes.
std::optional<pid_t> ReadPidFile(const std::string& path);

// Whether pid is a live (not zombie) process of the named program: its command name or its
// executable's file name is the program's name, or, for a name longer than the 15 characters
// the kernel keeps as command name, the command name is its start and argv[0]'s file name is it.
bool IsProcessOfProgram(pid_t pid, std::string_view program);

}  // namespace lx
