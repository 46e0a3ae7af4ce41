// CDirectorySynchronizer: keeps one local directory tree and the same tree on the partner
// controller identical, in both directions, newest file wins: a full pass at start, then every
// change either side reports, and a periodic scan of the partner's tree for the changes made on
// the partner itself, which its mount does not report. A derived class names the local
// directory and filters the files.
//
// The partner's file system is reached through a mount point: the partner's tree of a local
// directory D is <PartnerMountRoot>/<partner address>D (README.md gives the settings).
#pragma once

#include <atomic>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Platform/Sys/SyncObjects.h"
#include "Utilities/Sync/DirectoryChangeWatcher.h"

// What CompareFiles reads of one side.
struct LxFileAttributes {
  bool exists = false;
  bool isDirectory = false;
  std::filesystem::file_time_type lastWrite{};
  std::uintmax_t size = 0;
};

// CompareFiles's answer for a path and its counterpart.
enum LxFileComparison : int {
  kLxPathMissing = 0,         // only the counterpart exists
  kLxCounterpartMissing = 1,  // only the path's file exists
  kLxBothMissing = 2,
  kLxPathNewer = 3,           // copy the path's file over the counterpart
  kLxCounterpartNewer = 4,    // the counterpart is newer: keep it
  kLxSameFile = 5,            // same last-write time and size
};

// What a scan sees of one file.
struct CDirectorySynchronizerFileState {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type lastWrite{};
  bool operator==(const CDirectorySynchronizerFileState&) const = default;
};

class CDirectorySynchronizer {
 public:
  // Stops and waits for the thread. A derived class must call StopAndWait() in its own
  // destructor: the synchronisation thread calls its overrides.
  virtual ~CDirectorySynchronizer();

  CDirectorySynchronizer(const CDirectorySynchronizer&) = delete;
  CDirectorySynchronizer& operator=(const CDirectorySynchronizer&) = delete;

  // Reads the partner's settings, starts the watcher, waits the start delay and starts the
  // synchronisation thread. Start and Stop are called by one controlling thread. Does nothing
  // while a thread that an earlier Stop gave up waiting for still runs.
  virtual void Start();
  // Ends the synchronisation thread, then the watcher. Waits at most the stop time-out (10 s)
  // for the thread: one held up by a hung partner mount ends by itself once the mount answers.
  virtual void Stop();
  // Stop, then waits for the thread however long it takes: for destruction, when nothing may be
  // left that the thread still uses.
  void StopAndWait();

  // Action codes as LxFileAction gives them; other codes do nothing.
  virtual void HandleChange(std::uint32_t action, const std::string& path);
  virtual void HandleChangeLocked(std::uint32_t action, const std::string& path);
  // Copies the file over its counterpart when it is the newer one (or the counterpart is missing).
  virtual void SyncFile(const std::string& path);
  virtual void OnFileRemoved(const std::string& path);
  virtual void OnFileRenamedOld(const std::string& path);
  virtual void OnFileRenamedNew(const std::string& path);
  // Whether a reported change is handled; every file by default.
  virtual bool AcceptFile(const std::string& path);
  // The local tree, a Linux path ending in '/'.
  virtual std::string GetLocalDirectory() = 0;
  // The partner's tree: "" while no partner address is configured.
  virtual std::string GetRemoteDirectory();
  // Partner clock minus local clock, in 100-ns units; 0 when it cannot be measured.
  virtual std::int64_t GetClockOffset();
  // The same file on the other side, or "" for a path in neither tree.
  virtual std::string GetCounterpart(const std::string& path);
  // Of two files with the same last-write time but different sizes, `path` (whose change is
  // handled) is the newer one, unless it is this host's own copy that nobody has changed since.
  virtual int CompareFiles(const std::string& path, LxFileAttributes* attributes, const std::string& counterpart,
                           LxFileAttributes* counterpartAttributes);
  // The full pass over one tree: subdirectories first (except those whose name starts with
  // "."), then every file matching the mask (fnmatch form, "*": all), each path printed on a line.
  virtual void SyncDirectory(const std::string& directory, const std::string& mask);

 protected:
  // startDelayMs: how long Start blocks before the synchronisation thread begins; stopTimeoutMs:
  // how long Stop waits for it to end.
  explicit CDirectorySynchronizer(std::uint32_t startDelayMs = 15000, std::uint32_t stopTimeoutMs = 10000);

 private:
  using FileState = CDirectorySynchronizerFileState;
  using TreeSnapshot = std::map<std::string, FileState>;

  void ReadPartnerSettings();
  void SyncThread();
  void HandleNextChange(const std::string& local, const std::string& remote);
  // The regular files of the tree (as the full pass sees them); false when it could not be read whole.
  bool ScanTree(const std::string& directory, TreeSnapshot& files);
  // Handles the partner's files that are new, changed or gone since the last scan.
  void RescanPartner(const std::string& remote);
  // Records what this host's own operation left at `path`, on either side.
  void NoteOwnChange(const std::string& path);
  // Whether a reported change of `path` is the notice of one of this host's own operations, the
  // file being as the last of them left it; counts a notice of the operation's kind as come.
  bool IsOwnChange(std::uint32_t action, const std::string& path);
  // Whether the file at `path` is a copy this host made and nobody has changed since.
  bool IsOwnCopy(const std::string& path);
  void FinishStop();
  void FullPass(const std::string& local, const std::string& remote);
  bool IsUnder(const std::string& path, const std::string& directory) const;

  const std::uint32_t m_startDelayMs;
  const std::uint32_t m_stopTimeoutMs;
  std::unique_ptr<CDirectoryChangeWatcher> m_watcher;
  std::thread m_thread;
  lx::Event m_threadEnded{true};
  std::atomic<bool> m_stop{false};
  lx::Event m_stopEvent{true};
  std::chrono::steady_clock::duration m_rescanPeriod{};
  // What this host's operations on a file left (nothing: removed or renamed away), and how many
  // of their notices have yet to come (one per operation).
  struct OwnChange {
    std::optional<FileState> left;
    std::uint32_t notices = 0;
  };
  // Used by the synchronisation thread only: the partner's files as last seen, and this host's
  // operations by path.
  TreeSnapshot m_partnerFiles;
  std::map<std::string, OwnChange> m_ownChanges;
  std::string m_oldName;  // the last "renamed, old name" path, until its new name comes
  std::uint32_t m_partnerNumber = 0;
  std::string m_partnerAddress;
  std::string m_mountRoot;
  std::mutex m_lock;  // held while a change is handled

  std::mutex m_offsetLock;
  std::int64_t m_clockOffset = 0;
  bool m_clockOffsetRead = false;
  std::chrono::steady_clock::time_point m_clockOffsetTime{};
};
