// The machine's processes as /proc shows them: every running process ID, the program file a
// process runs, and ending one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lx {

// Every process ID of the machine (no limit on their number); nullopt when the list cannot be
// read at all, so that a caller never takes a failed listing for "no processes".
std::optional<std::vector<std::int32_t>> ListProcessIds();

// The full path of the program file the process runs; nullopt when the process is gone, is a
// kernel thread or belongs to an account whose processes this one may not inspect.
std::optional<std::string> ProcessProgramPath(std::int32_t pid);

// Whether the process was started for the same install as this one: the same install root named
// by LX_INSTALL_ROOT in the environment it was started with as in this process's, where none names
// the default install root (the installed system's units name it, the system bus starts its
// servers with an environment of its own, without it). False when its environment cannot be read
// (gone, or another account's). Two sites on one host share neither programs' processes nor
// kills this way, even when they run the same program files.
bool ProcessOfThisInstall(std::int32_t pid);

// Ends the process at once (SIGKILL). False when there is no such process or it may not be
// signalled by this account.
bool KillProcessById(std::int32_t pid);

// Waits until the process (not necessarily a child of this one) has ended: true once it is gone
// (also when there was none), false when it still runs after `timeoutMs`.
bool AwaitProcessEnd(std::int32_t pid, std::uint32_t timeoutMs);

// Starts `program` with `arguments` (the program's own name not among them), with the
// environment and the standard streams of this process, and does not wait for it. 0 when it
// started, else the system's error number. Not a child program in the sense of ChildProcess.h:
// a console program hands its terminal, process group and descriptors on to a new run of itself
// (which then takes Ctrl-C at the terminal), so only the signal mask is reset.
int StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);

// The resident memory of the process in bytes (VmRSS); nullopt when it cannot be read.
std::optional<std::uint64_t> ProcessResidentBytes(std::int32_t pid);

// This process's own ID.
std::int32_t CurrentProcessId();

// Makes this process the one its orphaned descendants are handed to instead of init (a child
// subreaper): a program started by a child that ended before it becomes a child of this one,
// so that EndChildrenLeft sees it. False when the system refuses.
bool AdoptOrphanedDescendants();

// A child of this process that ended and was reaped: its program's file name (read before it was
// reaped; "?" when it could not be read) and its wait status.
struct EndedChild {
  std::int32_t pid = 0;
  std::string program;
  int status = 0;
  bool killedAfterGrace = false;  // EndChildrenLeft ended it
};

// The processes whose parent is `parent` (none when it has none, or is gone).
std::vector<std::int32_t> ChildProcessIdsOf(std::int32_t parent);

// True for a signal that nobody sends to ask a program to end (all but SIGTERM, SIGINT, SIGHUP
// and SIGKILL): a program it ended crashed or aborted.
bool IsCrashSignal(int signal);

// "<program> (pid N) died of signal S (name)" when a crash signal (IsCrashSignal) ended the child.
// Nullopt otherwise.
std::optional<std::string> CrashOf(const EndedChild& child);

// Reaps every child of this process that has ended (a zombie) and is not one of `owned` (the
// children whose owners wait for them themselves): an orphan adopted as subreaper would otherwise
// stay a zombie. Answers the ones reaped; never waits.
std::vector<EndedChild> ReapEndedOrphans(const std::vector<std::int32_t>& owned);

// The children of this process still running get up to `graceMs` (from the call) to end; those
// still running then are ended (SIGKILL). All are reaped, and answered.
std::vector<EndedChild> EndChildrenLeft(std::uint32_t graceMs);

}  // namespace lx
