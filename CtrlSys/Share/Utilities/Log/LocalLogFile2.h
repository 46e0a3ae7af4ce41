// One local log file of a component: formatted lines appended to a text file, filtered by a log
// mode, rolled over to "<name>.old" at a size limit, safe to write from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "Interfaces/LxTypes.h"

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
  // Where the time code is read from.
  static std::string TimeCodeFilePath();

 private:
  bool IsOpenLocked() const { return m_file != nullptr; }
  void RollOverLocked();

  mutable std::recursive_mutex m_lock;
  std::string m_fileName;
  std::FILE* m_file = nullptr;
  std::atomic<LxLocalLogMode> m_mode{llmLxNone};
  std::atomic<std::uint64_t> m_sizeLimit{kDefaultSizeLimit};
  const bool m_force;
  const bool m_inert;
};
