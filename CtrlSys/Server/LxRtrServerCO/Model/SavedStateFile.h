// The text form shared by the two saved-state files: one record per line, a keyword and four
// decimal numbers separated by tabs, lines ending in CR LF. A line that does not have this form
// is skipped when read back; a file is replaced as a whole, so a crash leaves the old or the
// new one. Each file has one writer thread: a change marks the file changed and the writer
// saves the newest content soon after, so nobody who changes a port waits for the disk.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Platform/Sys/CoalescedFile.h"

class CLogFileManager2;

namespace rtr_saved_state {

using Fields = std::array<std::int32_t, 4>;

// The file in the saved-state folder (Utilities/Core/SavedStateFolder.h).
std::string PathOf(const char* fileName);
// Calls `onRecord` for every well-formed line; a missing file reads as empty.
void ReadRecords(const std::string& path, const std::function<void(const std::string&, const Fields&)>& onRecord);
void AppendRecord(std::string& text, const char* keyword, const Fields& fields);

// The router server's log, for the saves that fail and the states re-applied at start-up.
void SetLog(CLogFileManager2* log);
CLogFileManager2* Log();

// The physical levels whose changes a wait is for; every level when `all`.
struct LevelSet {
  std::set<std::int32_t> ids;
  bool all = false;
};

// One file of the saved-state folder: its writer (a failed save is logged at Errors), and the
// latest change of each level marked in it, so that a wait for some levels' changes waits for
// nothing else.
class SavedFile {
 public:
  SavedFile(const char* fileName, lx::CoalescedFile::ContentSource content);

  // Marks the content changed after a change of `level`.
  void MarkChanged(std::int32_t level);
  // Waits up to `wait` until every change marked so far is saved; false when it is not.
  bool WaitSaved(std::chrono::milliseconds wait) { return m_writer->WaitAllWritten(wait); }
  // Waits up to `wait` until the latest change marked on `levels` is saved or a write that
  // included it failed; written at once when none was marked.
  lx::CoalescedFile::Outcome WaitOutcome(const LevelSet& levels, std::chrono::milliseconds wait);
  // The final save, on the caller's thread; true when written.
  bool WriteNow() { return m_writer->WriteNow(); }

 private:
  std::unique_ptr<lx::CoalescedFile> m_writer;
  std::mutex m_lock;
  std::map<std::int32_t, std::uint64_t> m_latest;  // by level
  std::uint64_t m_latestOfAll = 0;
};
// How long a change may wait for its save before those who wait for it go on (the failure is
// logged by the writer meanwhile).
inline constexpr std::chrono::seconds kSaveWait{5};
// Waits until every change recorded so far in both files is saved (each wait bounded by
// kSaveWait). False when a save is missing.
bool WaitUntilAllSaved();
// Waits, at most kSaveWait for each file, until the changes recorded so far on `levels` are saved
// or a write that included them failed (logged by its writer, which tries it again): what comes
// before a change is announced. A full disk holds no announcement back beyond the write that
// failed: the change is in force, and the request that made it was answered with the failed save.
void AwaitSavesOrFailures(const LevelSet& levels);
// Whether that is so already, without waiting.
bool SavedOrFailed(const LevelSet& levels);
// Waits at most kSaveWait, and no longer than a write that included them failed, until the
// lock/protect states recorded so far are saved: false when they are not (what a lock's answer
// tells).
bool AwaitLockStatesSaved();

}  // namespace rtr_saved_state
