// Watches the FTP server's "configs" folder. When uploads have come to rest (2 s without a
// change) it unpacks every archive into a staging folder, moves the unpacked files into the live
// configuration folder, all or none, and deletes the archive; a refused or damaged archive, one
// that unpacks into more than the limit, or one whose files cannot all be placed changes
// nothing and stays. The folder's other files are copied to the live folder too. Changes made while it
// works are noticed and handled in the next round.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "Platform/Sys/StoppableThread.h"
#include "Utilities/Sync/DirectoryChangeWatcher.h"

class CLocalLogFile2;

namespace lx::agent {

class ConfigArchiveWatcher {
 public:
  static constexpr std::chrono::milliseconds kQuietPeriod{2000};
  // The most an archive's files may hold in all, unpacked.
  static constexpr std::uintmax_t kMaxUnpackedBytes = 256ULL * 1024 * 1024;

  // Starts watching `watched` (created when missing) for the live folder `live`.
  ConfigArchiveWatcher(std::string watched, std::string live, CLocalLogFile2* log,
                       std::chrono::milliseconds quietPeriod = kQuietPeriod,
                       std::uintmax_t maxUnpackedBytes = kMaxUnpackedBytes);
  // The FTP root's "configs" folder and the live configuration folder of the installation.
  explicit ConfigArchiveWatcher(CLocalLogFile2* log);
  // Ends the thread after the round under way, if any.
  ~ConfigArchiveWatcher();
  ConfigArchiveWatcher(const ConfigArchiveWatcher&) = delete;
  ConfigArchiveWatcher& operator=(const ConfigArchiveWatcher&) = delete;

  // One round at once (the thread's work after a quiet period).
  void ProcessFiles();

 private:
  struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type written;
    bool operator==(const FileStamp&) const = default;
  };

  void Run(lx::Event& stop);
  bool ApplyArchive(const std::filesystem::path& archive);
  std::size_t CopyPlainFiles();
  void Log(int level, const std::string& text);

  const std::filesystem::path m_watched;
  const std::filesystem::path m_live;
  CLocalLogFile2* const m_log;
  const std::chrono::milliseconds m_quietPeriod;
  const std::uintmax_t m_maxUnpackedBytes;
  // Archives refused as they are now: tried again only once they change.
  std::map<std::string, FileStamp> m_refused;
  CDirectoryChangeWatcher m_changes{4096};
  lx::StoppableThread m_thread;
};

}  // namespace lx::agent
