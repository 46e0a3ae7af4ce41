#include "Utilities/Log/LocalLogFile2.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Platform/Paths/InstallPaths.h"
#include "Utilities/Core/LxStatusName.h"
#include "Utilities/Core/SystemPath.h"

namespace {

namespace fs = std::filesystem;

// The date and the clock of one second as lines show them ("12/29/2026 " and "09:30:03:"), made
// once a second for each thread that formats lines: a batch's lines mostly share their second.
// Plain characters, so that a line formatted while the thread's objects are destroyed at exit
// still finds them.
struct SecondText {
  std::time_t second = -1;
  char date[48] = {};
  char clock[48] = {};
};

const SecondText& TextOfSecond(std::time_t seconds) {
  thread_local SecondText text;
  if (text.second != seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    std::snprintf(text.date, sizeof text.date, "%d/%d/%d ", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    std::snprintf(text.clock, sizeof text.clock, "%02d:%02d:%02d:", local.tm_hour, local.tm_min, local.tm_sec);
    text.second = seconds;
  }
  return text;
}

void AppendMilliseconds(std::string& line, int milliseconds) {
  const char digits[3] = {static_cast<char>('0' + milliseconds / 100), static_cast<char>('0' + milliseconds / 10 % 10),
                          static_cast<char>('0' + milliseconds % 10)};
  line.append(digits, sizeof digits);
}

// What identifies one version of the time code file: a replaced or rewritten file differs in
// one of these.
struct FileVersion {
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileVersion& o) const {
    return exists == o.exists && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

FileVersion VersionOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {true, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

std::string ReadTimeCode(const std::string& path) {
  std::ifstream timeCode(path);
  std::string word;
  if (timeCode && (timeCode >> word) && !word.empty()) return word.substr(0, 11);
  return "";
}

// Commits the entries of the folder that holds `file` (renames and creations in it) to disk.
void SyncDirectoryOf(const std::string& file) {
  fs::path folder = fs::path(file).parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

CLocalLogFile2::CLocalLogFile2(bool force) : m_force(force), m_inert(!force && IsPredecessorProduct()) {}

CLocalLogFile2::~CLocalLogFile2() {
  std::lock_guard lock(m_lock);
  if (m_file != nullptr) std::fclose(m_file);
}

std::string CLocalLogFile2::TimeCodeFilePath() { return lx::InstallRoot() + "/usersys/timestamp.txt"; }

std::string CLocalLogFile2::CurrentTimeCode() {
  // Never destroyed: a log writer thread of a static log front end still formats lines while the
  // program's statics are destroyed at exit.
  struct Cache {
    std::mutex lock;
    std::string path;
    FileVersion version;
    std::string timeCode;
  };
  static Cache* const cache = new Cache;
  const std::string wanted = TimeCodeFilePath();
  const FileVersion now = VersionOf(wanted);
  std::lock_guard guard(cache->lock);
  if (wanted != cache->path || !(now == cache->version)) {
    cache->path = wanted;
    cache->version = now;
    cache->timeCode = now.exists ? ReadTimeCode(wanted) : "";
  }
  return cache->timeCode;
}

std::string CLocalLogFile2::FormatLine(LxLocalLogMode level, const std::string& source, const std::string& message) {
  return FormatLine(level, source, message, CurrentTimeCode());
}

std::string CLocalLogFile2::FormatLine(LxLocalLogMode level, const std::string& source, const std::string& message,
                                       const std::string& timeCode) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const int milliseconds = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  const SecondText& text = TextOfSecond(seconds);
  std::string line;
  line.reserve(48 + timeCode.size() + source.size() + message.size());
  line += text.date;
  if (!timeCode.empty()) {
    line += "TC ";
    line += timeCode;
  } else {
    line += "ST ";
    line += text.clock;
    AppendMilliseconds(line, milliseconds);
  }
  line += '\t';
  line += source;
  line += '\t';
  line += lx::GetLogLevelName(level);
  line += '\t';
  line += message;
  line += "\t\n";
  return line;
}

LxStatus CLocalLogFile2::Open() {
  std::lock_guard lock(m_lock);
  if (m_inert) return sLxSuccess;
  if (m_fileName.empty()) return sLxLocalLogFailed;
  if (IsOpenLocked()) return sLxSuccess;
  m_file = std::fopen(m_fileName.c_str(), "ab");
  // A file the system refuses is reported, so that callers see that lines are being lost.
  if (m_file == nullptr) return sLxLocalLogFailed;
  std::setvbuf(m_file, nullptr, _IONBF, 0);  // each line goes to the system in one write
  std::fseek(m_file, 0, SEEK_END);            // the position is the size from the start
  return sLxSuccess;
}

LxStatus CLocalLogFile2::Close(bool deleteFile) {
  std::lock_guard lock(m_lock);
  if (m_inert) return sLxSuccess;
  LxStatus status = sLxSuccess;
  if (m_file != nullptr && std::fclose(m_file) != 0) status = sLxLocalLogFailed;
  m_file = nullptr;
  if (deleteFile && !m_fileName.empty()) {
    std::error_code error;
    fs::remove(m_fileName, error);
  }
  return status;
}

LxStatus CLocalLogFile2::Flush() {
  std::lock_guard lock(m_lock);
  if (!m_inert && IsOpenLocked()) std::fflush(m_file);
  return sLxSuccess;
}

LxStatus CLocalLogFile2::SetFileName(const std::string& path) {
  std::lock_guard lock(m_lock);
  m_fileName = path;
  return IsOpenLocked() ? sLxLocalLogFailed : sLxSuccess;
}

std::string CLocalLogFile2::GetFileName() const {
  std::lock_guard lock(m_lock);
  return m_fileName;
}

LxStatus CLocalLogFile2::GetSize(std::uint64_t& size) {
  std::lock_guard lock(m_lock);
  size = 0;
  if (m_inert) return sLxSuccess;
  const bool wasOpen = IsOpenLocked();
  if (!wasOpen && Open() != sLxSuccess) return sLxLocalLogFailed;
  const long position = std::ftell(m_file);
  size = position > 0 ? static_cast<std::uint64_t>(position) : 0;
  if (!wasOpen) Close(false);
  return sLxSuccess;
}

LxStatus CLocalLogFile2::SetSizeLimit(std::uint64_t bytes) {
  std::lock_guard lock(m_lock);
  m_sizeLimit.store(bytes);
  RollOverLocked();
  return sLxSuccess;
}

// Runs before each line, so a file ends at most one line longer than its limit.
void CLocalLogFile2::RollOverLocked() {
  if (m_inert || !IsOpenLocked()) return;
  const long position = std::ftell(m_file);
  if (position <= 0 || static_cast<std::uint64_t>(position) <= m_sizeLimit.load()) return;
  // The full file and its new name reach the disk before the roll-over goes on, so that a crash
  // right after it cannot leave an empty or missing "<name>.old"; ordinary lines are only
  // flushed. A failed sync does not stop the roll-over: the file would grow without bound.
  ::fsync(::fileno(m_file));
  if (Close(false) != sLxSuccess) return;
  std::error_code error;
  // The first file of this run also stays as "<name>.start" for the life of the process, so that
  // its start-up lines outlive a busy log's roll-overs.
  if (!m_startKept) {
    fs::remove(m_fileName + ".start", error);
    fs::create_hard_link(m_fileName, m_fileName + ".start", error);
    m_startKept = true;
  }
  fs::rename(m_fileName, m_fileName + ".old", error);
  if (error) return;
  Open();
  SyncDirectoryOf(m_fileName);  // the rename and the new file's entry
}

LxStatus CLocalLogFile2::WriteEntry(LxLocalLogMode level, const std::string& source, const std::string& message,
                                    std::string& line) {
  std::lock_guard lock(m_lock);
  line.clear();
  if (m_inert) return sLxSuccess;
  if (m_mode.load() < level) return sLxInvalidArgument;
  if (Open() != sLxSuccess) return sLxLocalLogFailed;
  try {
    line = FormatLine(level, source, message);
  } catch (...) {
    return sLxLocalLogFailed;
  }
  const LxStatus status = WriteLinesLocked({line});
  if (status != sLxSuccess) line.clear();
  return status;
}

LxStatus CLocalLogFile2::WriteEntry(LxLocalLogMode level, const std::string& source, const std::string& message) {
  std::string scratch;
  return WriteEntry(level, source, message, scratch);
}

void CLocalLogFile2::FormatPassing(std::span<const LxLogEntry> entries, std::vector<std::string>& lines) const {
  lines.clear();
  const std::string timeCode = CurrentTimeCode();
  for (const LxLogEntry& entry : entries) {
    if (IsLevelEnabled(entry.level)) lines.push_back(FormatLine(entry.level, entry.source, entry.message, timeCode));
  }
}

LxStatus CLocalLogFile2::WriteEntries(std::span<const LxLogEntry> entries, std::vector<std::string>& lines) {
  std::lock_guard lock(m_lock);
  lines.clear();
  if (m_inert) return sLxSuccess;
  try {
    FormatPassing(entries, lines);
  } catch (...) {
    return sLxLocalLogFailed;
  }
  if (lines.empty()) return sLxSuccess;
  if (Open() != sLxSuccess) return sLxLocalLogFailed;
  return WriteLinesLocked(lines);
}

// Text mode: the line feed is stored as CR LF. Each write carries whole lines, so that processes
// that append to the same file never interleave inside a line; the roll-over check runs before
// each line, so a file ends at most one line longer than its limit. The position is asked of the
// system once, and again after a write or a roll-over: between them it is where the last answer
// said, plus the lines not written yet.
LxStatus CLocalLogFile2::WriteLinesLocked(const std::vector<std::string>& lines) {
  std::string pending;
  const auto writePending = [&] {
    const bool written = std::fwrite(pending.data(), 1, pending.size(), m_file) == pending.size() && std::fflush(m_file) == 0;
    pending.clear();
    return written;
  };
  long position = std::ftell(m_file);
  for (const std::string& line : lines) {
    if (position >= 0 && static_cast<std::uint64_t>(position) + pending.size() > m_sizeLimit.load()) {
      if (!pending.empty() && !writePending()) return sLxLocalLogFailed;
      RollOverLocked();
      if (!IsOpenLocked()) return sLxLocalLogFailed;  // the roll-over could not reopen the file
      position = std::ftell(m_file);
    }
    pending.append(line, 0, line.size() - 1);
    pending += "\r\n";
  }
  return writePending() ? sLxSuccess : sLxLocalLogFailed;
}
