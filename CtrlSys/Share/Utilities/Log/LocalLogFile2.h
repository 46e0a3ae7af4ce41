// One local log file of a component: formatted lines appended to a text file, filtered by a log
// mode, rolled over to "<name>.old" at a size limit, safe to write from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"

// One line to be logged, before it is formatted.
struct LxLogEntry {
  LxLocalLogMode level;
  std::string source;
  std::string message;
};

class CLocalLogFile2 {
 public:
  static constexpr std::uint64_t kDefaultSizeLimit = 26214400;

  // `force` keeps the file working on a host set up for the predecessor product, where log files
  // are otherwise off (every operation then does nothing and answers 0).
  explicit CLocalLogFile2(bool force = false);
  virtual ~CLocalLogFile2();
  CLocalLogFile2(const CLocalLogFile2&) = delete;
  CLocalLogFile2& operator=(const CLocalLogFile2&) = delete;

  // Writes one line; `line` receives it as formatted (empty when nothing was written).
  // 0, sLxInvalidArgument when the level is above the mode, sLxLocalLogFailed when the file has
  // no name, cannot be opened or the line cannot be written.
  virtual LxStatus WriteEntry(LxLocalLogMode level, const std::string& source, const std::string& message,
                              std::string& line);
  virtual LxStatus WriteEntry(LxLocalLogMode level, const std::string& source, const std::string& message);
  // Writes the entries that pass the mode in order, with one write to the system for the lot
  // (the roll-over still runs between lines). `lines` receives each passing entry as formatted,
  // also when the file could not take it, so that an echo can still show it (none on an inert
  // log). 0, or sLxLocalLogFailed when the file has no name, cannot be opened or written.
  virtual LxStatus WriteEntries(std::span<const LxLogEntry> entries, std::vector<std::string>& lines);

  // Opens the file for appending. sLxLocalLogFailed without a name or when it cannot be opened.
  LxStatus Open();
  // Closes the file; with `deleteFile` also removes it by name.
  LxStatus Close(bool deleteFile);
  LxStatus Flush();
  // Stores the name; sLxLocalLogFailed while a file is open (the name takes effect at the next
  // open all the same).
  LxStatus SetFileName(const std::string& path);
  std::string GetFileName() const;
  // The current write position in bytes (the file is opened for the query when closed).
  LxStatus GetSize(std::uint64_t& size);
  // Stores the limit and runs the roll-over check at once.
  LxStatus SetSizeLimit(std::uint64_t bytes);
  std::uint64_t GetSizeLimit() const { return m_sizeLimit.load(); }
  void SetLogMode(LxLocalLogMode mode) { m_mode.store(mode); }
  LxLocalLogMode GetLogMode() const { return m_mode.load(); }
  bool IsLevelEnabled(LxLocalLogMode level) const { return m_mode.load() >= level; }
  bool IsInert() const { return m_inert; }

  // The line as the file receives it, without the CR that text mode adds:
  // "7/4/2024 ST 09:05:03:042\t<source>\t<level name>\t<message>\t\n". The time column is
  // "TC " and the first 11 characters of the time code in usersys/timestamp.txt while that
  // file has one, else "ST " and the local time.
  static std::string FormatLine(LxLocalLogMode level, const std::string& source, const std::string& message);
  // The same with the time code already read ("" for none).
  static std::string FormatLine(LxLocalLogMode level, const std::string& source, const std::string& message,
                                const std::string& timeCode);
  // The time code that stamps lines now: the first 11 characters of the first word of the time
  // code file, "" without one. The file is read again only when it was replaced or changed.
  static std::string CurrentTimeCode();
  // Where the time code is read from.
  static std::string TimeCodeFilePath();

 protected:
  // The entries that pass the mode, formatted ("" time code reads it once for all).
  void FormatPassing(std::span<const LxLogEntry> entries, std::vector<std::string>& lines) const;

 private:
  bool IsOpenLocked() const { return m_file != nullptr; }
  // Writes the lines, each with the CR of text mode, rolling over between them; under m_lock.
  LxStatus WriteLinesLocked(const std::vector<std::string>& lines);
  void RollOverLocked();

  mutable std::recursive_mutex m_lock;
  std::string m_fileName;
  std::FILE* m_file = nullptr;
  std::atomic<LxLocalLogMode> m_mode{llmLxNone};
  std::atomic<std::uint64_t> m_sizeLimit{kDefaultSizeLimit};
  bool m_startKept = false;  // under m_lock: the run's first file was kept as "<name>.start"
  const bool m_force;
  const bool m_inert;
};
