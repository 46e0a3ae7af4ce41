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
#include <memory>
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

// The writer of one file of the saved-state folder; a failed save is logged at Errors.
std::unique_ptr<lx::CoalescedFile> MakeWriter(const char* fileName, lx::CoalescedFile::ContentSource content);
// How long a change may wait for its save before those who wait for it go on (the failure is
// logged by the writer meanwhile).
inline constexpr std::chrono::seconds kSaveWait{5};
// Waits until every change recorded so far in both files is saved (each wait bounded by
// kSaveWait). False when a save is missing.
bool WaitUntilAllSaved();
// Waits, at most kSaveWait for each file, until every change recorded so far in both files is
// saved or the file's latest write failed (logged by its writer, which tries it again): what
// comes before a change is announced. A full disk holds no announcement back: the change is in
// force, and the request that made it was answered with the failed save.
void AwaitSavesOrFailures();
// Whether every change recorded so far in both files is saved, without waiting.
bool AllSaved();
// Waits at most kSaveWait, and not once the file's latest write failed, until the lock/protect
// states recorded so far are saved: false when they are not (what a lock's answer tells).
bool AwaitLockStatesSaved();

}  // namespace rtr_saved_state
