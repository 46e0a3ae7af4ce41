#include "Server/LxAgent/ConfigArchiveWatcher.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "Server/LxAgent/ArchiveUnpacker.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LocalLogFile2.h"

namespace lx::agent {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLogSource = "CONFIG";
constexpr const char* kStagingName = ".unpacking";
constexpr std::uint32_t kWatchBufferBytes = 64 * 1024;

bool IsArchiveName(const std::string& name) {
  if (name.size() < 4 || name.front() == '.') return false;
  std::string extension = name.substr(name.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".zip";
}

// The folder's regular files (links and sub-folders left out), names starting with "." skipped,
// in name order.
std::vector<fs::path> PlainFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.' || entry.is_symlink(ec) || !entry.is_regular_file(ec)) continue;
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A copy of `source` beside `target` (its folder made when missing), to be renamed onto it.
std::optional<fs::path> CopyBeside(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec || fs::is_symlink(target.parent_path(), ec)) return std::nullopt;
  const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".lxnew~");
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) return temporary;
  fs::remove(temporary, ec);
  return std::nullopt;
}

// Replaces `target` with a copy of `source` in one step (copy beside it, then rename).
bool ReplaceWithCopy(const fs::path& source, const fs::path& target) {
  const std::optional<fs::path> temporary = CopyBeside(source, target);
  if (!temporary) return false;
  std::error_code ec;
  fs::rename(*temporary, target, ec);
  if (ec) fs::remove(*temporary, ec);
  return !ec;
}

// Every file below `from`, placed at the same relative path below `to`: each is copied beside its
// place first, and only once every copy is there are they renamed into place, so that a copy
// that fails (a full disk, a file where a folder must go) leaves the live folder as it was.
bool PlaceTree(const fs::path& from, const fs::path& to) {
  std::vector<std::pair<fs::path, fs::path>> copies;  // temporary, target
  const auto discard = [&copies] {
    std::error_code ignored;
    for (const auto& [temporary, target] : copies) fs::remove(temporary, ignored);
    return false;
  };
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const fs::path target = to / fs::relative(it->path(), from, ec);
    const std::optional<fs::path> temporary = CopyBeside(it->path(), target);
    if (!temporary) return discard();
    copies.emplace_back(*temporary, target);
  }
  if (ec) return discard();
  for (const auto& [temporary, target] : copies) {
    fs::rename(temporary, target, ec);
    if (ec) break;
  }
  discard();  // only what could not be renamed is still there
  return !ec;
}

}  // namespace

ConfigArchiveWatcher::ConfigArchiveWatcher(std::string watched, std::string live, CLocalLogFile2* log,
                                           std::chrono::milliseconds quietPeriod, std::uintmax_t maxUnpackedBytes)
    : m_watched(std::move(watched)),
      m_live(std::move(live)),
      m_log(log),
      m_quietPeriod(quietPeriod),
      m_maxUnpackedBytes(maxUnpackedBytes) {
  std::error_code ec;
  fs::create_directories(m_watched, ec);
  m_changes.WatchDirectory(m_watched.string(), false, kWatchBufferBytes);
  m_changes.WaitUntilWatching();
  m_thread.Start([this](lx::Event& stop) { Run(stop); });
}

ConfigArchiveWatcher::ConfigArchiveWatcher(CLocalLogFile2* log)
    : ConfigArchiveWatcher(GetSystemPath(kLxPathFtpRoot, IsPredecessorProduct()) + "configs/",
                           GetSystemPath(kLxPathUserSysLive, IsPredecessorProduct()), log) {}

ConfigArchiveWatcher::~ConfigArchiveWatcher() {
  m_thread.Stop();
  m_changes.Terminate();
}

void ConfigArchiveWatcher::Run(lx::Event& stop) {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> lastChange;
  while (true) {
    std::uint32_t timeout = INFINITE;
    if (lastChange) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*lastChange + m_quietPeriod - Clock::now());
      timeout = static_cast<std::uint32_t>(std::max<std::int64_t>(left.count(), 0));
    }
    const int signalled = lx::WaitForAny({&stop, &m_changes.GetWaitHandle()}, timeout);
    if (signalled == 0) return;
    if (signalled == 1) {
      std::uint32_t action = 0;
      std::string path;
      // The semaphore was taken for one change; the others of the burst are drained with it.
      while (m_changes.PopChange(&action, &path)) {
      }
      m_changes.CheckOverflow();
      lastChange = Clock::now();
      continue;
    }
    lastChange.reset();
    ProcessFiles();
  }
}

void ConfigArchiveWatcher::ProcessFiles() {
  std::size_t applied = 0;
  std::size_t refused = 0;
  for (const fs::path& file : PlainFiles(m_watched)) {
    if (!IsArchiveName(file.filename().string())) continue;
    (ApplyArchive(file) ? applied : refused)++;
  }
  if (applied + refused > 0) {
    Log(llmLxSystemEvents, "FTP File decompress [" +
                               (refused == 0 ? std::string("SUCCESS")
                                             : std::to_string(refused) + " archive(s) refused and kept") + "]");
  }
  const std::size_t failed = CopyPlainFiles();
  Log(llmLxSystemEvents, "Move FTP Files To Config Directory [" +
                             (failed == 0 ? std::string("SUCCESS") : std::to_string(failed) + " file(s) not copied") +
                             "]");
}

bool ConfigArchiveWatcher::ApplyArchive(const fs::path& archive) {
  std::error_code ec;
  const std::string name = archive.filename().string();
  const FileStamp stamp{fs::file_size(archive, ec), fs::last_write_time(archive, ec)};
  if (const auto known = m_refused.find(name); known != m_refused.end() && known->second == stamp) return false;
  const fs::path staging = m_watched / kStagingName;
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  const UnpackResult unpacked = UnpackArchive(archive.string(), staging.string(), m_maxUnpackedBytes);
  bool ok = unpacked.ok;
  if (!ok) {
    Log(llmLxErrors, "Archive " + name + " refused and kept: " + unpacked.error);
  } else if (!PlaceTree(staging, m_live)) {
    Log(llmLxErrors, "Archive " + name + " could not be copied to the live folder; nothing of it applied, kept");
    ok = false;
  }
  fs::remove_all(staging, ec);
  if (!ok) {
    m_refused[name] = stamp;
    return false;
  }
  m_refused.erase(name);
  fs::remove(archive, ec);
  return true;
}

std::size_t ConfigArchiveWatcher::CopyPlainFiles() {
  std::size_t failed = 0;
  for (const fs::path& file : PlainFiles(m_watched)) {
    if (IsArchiveName(file.filename().string())) continue;  // kept archives are not configuration
    if (!ReplaceWithCopy(file, m_live / file.filename())) ++failed;
  }
  return failed;
}

void ConfigArchiveWatcher::Log(int level, const std::string& text) {
  if (m_log != nullptr) m_log->WriteEntry(static_cast<LxLocalLogMode>(level), kLogSource, text);
}

}  // namespace lx::agent
