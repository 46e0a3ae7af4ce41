/*
 * Loads a salvo file into parsed content or a list of errors, either directly or through a cache
 * keyed by path. The cache opens the file on each load to take its version and returns the stored
 * content when the versions match. Otherwise it notes the time, reads and parses the whole file,
 * and stores the result only if the load succeeded and the last change was old enough.
 */
#include "Utilities/Salvo/SalvoFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

namespace lx::salvo {
namespace {

LoadResult CannotOpen(const std::string& path, Access access) {
  LoadResult result;
  result.status = sLxFailedFileIO;
  result.errors.push_back({0, "cannot open salvo file \"" + path + "\"" +
                                  (access == Access::ReadWrite ? " for reading and writing" : "")});
  return result;
}

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The version of the regular file at `path`, opened as the access asks (a file that does not
// open so cannot be loaded); nullopt for anything else. Never waits on a FIFO.
std::optional<SalvoFileCache::Version> VersionOf(const std::string& path, Access access) {
  // O_NOCTTY keeps a terminal at this path from becoming the controlling one, and O_CLOEXEC keeps
  // the descriptor out of programs started meanwhile.
  const int flags = (access == Access::ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const int fd = path.empty() ? -1 : ::open(path.c_str(), flags);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // Asking the open descriptor rather than the path ties type and version to the same file, even
  // if the path is replaced in between.
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  if (!regular) return std::nullopt;
  return SalvoFileCache::Version{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                                 static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim),
                                 Nanoseconds(info.st_ctim)};
}

std::int64_t WallClockNs() {
  // Wall clock time, because it is compared with a file's change time; a monotonic clock has
  // another zero point.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

}  // namespace

std::string LoadResult::Why(const std::string& path) const {
  if (errors.empty()) return ok() ? "" : "salvo file \"" + path + "\" not loaded";
  // Three errors, the first on a numbered line, give the path, that error's text and "(and 2 more
  // bad lines)".
  std::string text = errors.front().line == 0 ? errors.front().Text() : "salvo file \"" + path + "\", " + errors.front().Text();
  if (errors.size() > 1) text += " (and " + std::to_string(errors.size() - 1) + " more bad lines)";
  return text;
}

LoadResult LoadSalvoFile(const std::string& path, Access access) {
  LoadResult result;
  CSalvoFile file;
  file.SetPromptOnClose(false);
  std::error_code ec;
  // A folder opens for reading like a file and would read as an empty salvo.
  if (!std::filesystem::is_regular_file(path, ec) || !file.Open(path, access == Access::ReadOnly))
    return CannotOpen(path, access);
  std::vector<std::string> lines;
  file.MoveToFirstLine();
  for (std::string line; file.GetNextLine(line);) lines.push_back(std::move(line));
  file.Close();

  ParseResult parsed = ParseLines(lines);
  result.errors = std::move(parsed.errors);
  if (result.errors.empty()) {
    result.content = std::move(parsed.content);
  } else {
    result.status = sLxConfigError;
  }
  return result;
}

LoadResult SalvoFileCache::Load(const std::string& path, Access access) {
  const std::optional<Version> version = VersionOf(path, access);
  if (!version) {
    // The entry goes even when only write access was refused, so the next load that opens the file
    // parses it again.
    m_files.erase(path);
    return CannotOpen(path, access);
  }
  const auto known = m_files.find(path);
  // One entry serves both kinds of access, since VersionOf has just opened the file in the way
  // this call asks.
  if (known != m_files.end() && known->second.version == *version) return {known->second.content, {}, sLxSuccess};
  // Read after its version was taken: a change meanwhile gives the file another version.
  const std::int64_t readAt = WallClockNs();
  LoadResult loaded = LoadSalvoFile(path, access);
  ++m_filesRead;
  // With a settle time of 1000 ms, a file changed 400 ms before the read is returned but not kept,
  // and one changed 1500 ms before is kept. A change time ahead of the clock gives a negative age
  // and is not kept either.
  const bool settled = readAt - version->changedNs >= std::chrono::nanoseconds(m_settle).count();
  if (!loaded.ok() || !settled) {
    if (known != m_files.end()) m_files.erase(known);
    return loaded;
  }
  // Only a new path needs room; replacing an entry leaves the map's size as it is.
  if (known == m_files.end() && m_files.size() >= kMaxFiles) m_files.erase(m_files.begin());
  m_files[path] = {*version, loaded.content};
  return loaded;
}

}  // namespace lx::salvo
