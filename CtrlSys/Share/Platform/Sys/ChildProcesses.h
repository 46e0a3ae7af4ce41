// Child processes of this process: starting a program file with an argument vector (never
// through a shell), asking a process to end, and collecting the children that ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lx {

// How a child ended: its exit status, or the signal that killed it.
struct ChildExit {
  std::int32_t pid = 0;
  bool bySignal = false;
  int code = 0;  // the exit status, or the signal's number
  // "status 1", "signal 9".
  std::string Describe() const;
};

// Starts the program file `program` with `arguments` (argv[0] first) as a child of this process,
// in a process group of its own (so that a terminal's Ctrl-C reaches only its parent), with the
// default signal dispositions, no blocked signals, standard input from /dev/null and no other
// open descriptor of this process; standard output and error are this process's. Answers the child's ID, or nothing with the reason in
// `error` (also when the file cannot be run).
std::optional<std::int32_t> StartChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                                              std::string* error = nullptr);

// Runs the program file like StartChildProgram and waits for it; its standard output is
// answered (the first MiB of it), standard error goes where this process's goes. Nothing when it cannot be started.
struct ProgramOutput {
  ChildExit exit;
  std::string output;
};
std::optional<ProgramOutput> RunProgramForOutput(const std::string& program, const std::vector<std::string>& arguments,
                                                 std::string* error = nullptr);

// Every child that has ended since the last call, without waiting; each is reaped.
std::vector<ChildExit> CollectEndedChildren();

// Asks the process to end (SIGTERM). False when there is no such process or it may not be
// signalled by this account.
bool AskProcessToEnd(std::int32_t pid);

// The full path of this process's own program file; empty when it cannot be read.
std::string CurrentProgramPath();

// Whether `path` is a regular file that this account may run.
bool IsRunnableFile(const std::string& path);

}  // namespace lx
