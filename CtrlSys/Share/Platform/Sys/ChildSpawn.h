// The one way this layer starts a child program, shared by everything in ChildProcess.h: the
// program file runs with an argument vector (never through a shell), the standard three
// descriptors and no other of this process, the default signal dispositions, an empty signal
// mask and standard input from /dev/null.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lx::sys {

// What differs between the children of the callers.
struct SpawnOptions {
  // A process group of its own, so that a terminal's Ctrl-C reaches only its parent.
  bool ownProcessGroup = false;
  // SIGTERM to the child when the thread that started it ends, however it ends.
  bool endWithStarter = false;
  // Standard output into this descriptor (the write end of a pipe, say); -1 leaves it ours.
  int outputFd = -1;
  // Standard error into outputFd as well.
  bool errorsToOutput = false;
  // Standard output and error appended to this file; empty leaves them ours.
  std::string outputFile;
};

// Starts `program` with `argv` (argv[0] first). 0 with the child's ID in *pid, or the error
// number (also when the file cannot be run; no child is left behind then).
int SpawnChild(const std::string& program, const std::vector<std::string>& argv, const SpawnOptions& options,
               pid_t* pid);

}  // namespace lx::sys
