/*
 * Reads and writes text records of a keyword and a fixed number of integers, and tracks when each
 * level's changes have reached their file. SavedFile notes the latest change number per level; a
 * wait reduces its levels to the highest of those numbers and asks the writer about that one. The
 * functions at the end combine the crosspoint file and the CPersistentLPRData file.
 */
#include "SavedStateFile.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <fstream>
#include <sstream>

#include "PersistentLPRData.h"
#include "PersistentRtrPort.h"
#include "Utilities/Core/SavedStateFolder.h"
#include "Utilities/Log/LogFileManager2.h"

namespace rtr_saved_state {

std::string PathOf(const char* fileName) { return SavedStatePath(fileName); }

namespace {

// The whole token must be a number in range: "12" passes, "12x" and "+3" do not.
bool ParseNumber(const std::string& token, std::int32_t& value) {
  const char* end = token.data() + token.size();
  const auto result = std::from_chars(token.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

void ReadRecords(const std::string& path, const std::function<void(const std::string&, const Fields&)>& onRecord) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream tokens(line);
    std::string keyword;
    if (!(tokens >> keyword)) continue;
    Fields fields{};
    bool ok = true;
    for (std::int32_t& field : fields) {
      std::string token;
      ok = ok && (tokens >> token) && ParseNumber(token, field);
    }
    std::string extra;
    // A line with too few, too many or malformed fields is dropped whole and reading goes on. The
    // '\r' written by AppendRecord counts as whitespace, not as an extra token.
    if (ok && !(tokens >> extra)) onRecord(keyword, fields);
  }
}

void AppendRecord(std::string& text, const char* keyword, const Fields& fields) {
  text += keyword;
  for (std::int32_t field : fields) {
    text += '\t';
    text += std::to_string(field);
  }
  text += "\r\n";
}

namespace {

std::atomic<CLogFileManager2*>& LogSlot() {
  static std::atomic<CLogFileManager2*> log{nullptr};
  return log;
}

}  // namespace

void SetLog(CLogFileManager2* log) { LogSlot() = log; }
CLogFileManager2* Log() { return LogSlot().load(); }

// The lambda keeps the fileName pointer, so the string must outlive this object. The log is looked
// up at each message, so SetLog may come later.
SavedFile::SavedFile(const char* fileName, lx::CoalescedFile::ContentSource content)
    : m_writer(std::make_unique<lx::CoalescedFile>([fileName] { return PathOf(fileName); }, std::move(content),
                                                   [](bool failed, const std::string& text) {
                                                     if (CLogFileManager2* log = Log())
                                                       log->Log(failed ? llmLxErrors : llmLxSystemEvents, text);
                                                   })) {}

void SavedFile::MarkChanged(std::int32_t level) {
  const std::uint64_t change = m_writer->MarkChanged();
  std::lock_guard guard(m_lock);
  std::uint64_t& latest = m_latest[level];
  // The number is drawn outside m_lock, so threads may arrive out of order; max keeps 8 when 7
  // comes after it.
  latest = std::max(latest, change);
  m_latestOfAll = std::max(m_latestOfAll, change);
}

lx::CoalescedFile::Outcome SavedFile::WaitOutcome(const LevelSet& levels, std::chrono::milliseconds wait) {
  std::uint64_t change = 0;
  {
    std::lock_guard guard(m_lock);
    if (levels.all) change = m_latestOfAll;
    for (const std::int32_t level : levels.ids) {
      const auto found = m_latest.find(level);
      if (found != m_latest.end()) change = std::max(change, found->second);
    }
  }
  // Zero means none of these levels has changed, which counts as written. The lock is released by
  // now, so MarkChanged is not held up by the wait.
  return change == 0 ? lx::CoalescedFile::Outcome::kWritten : m_writer->WaitOutcome(change, wait);
}

bool WaitUntilAllSaved() {
  const bool crosspoints = CPersistentRtrPort::WaitSaved(kSaveWait);
  // The second wait stands before the &&, so it runs even if the crosspoints were not saved.
  return CPersistentLPRData::WaitSaved(kSaveWait) && crosspoints;
}

void AwaitSavesOrFailures(const LevelSet& levels) {
  CPersistentRtrPort::WaitOutcome(levels, kSaveWait);
  CPersistentLPRData::WaitOutcome(levels, kSaveWait);
}

// A zero wait only polls; a failed save counts as settled.
bool SavedOrFailed(const LevelSet& levels) {
  using Outcome = lx::CoalescedFile::Outcome;
  constexpr std::chrono::milliseconds kNow{0};
  return CPersistentRtrPort::WaitOutcome(levels, kNow) != Outcome::kPending &&
         CPersistentLPRData::WaitOutcome(levels, kNow) != Outcome::kPending;
}

bool AwaitLockStatesSaved() {
  return CPersistentLPRData::WaitOutcome({.all = true}, kSaveWait) == lx::CoalescedFile::Outcome::kWritten;
}

}  // namespace rtr_saved_state
