#include "Utilities/Sync/DirectorySynchronizer.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <optional>

#include "Platform/Registry/CtrlSysConfig.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kQueueCapacity = 1000;
constexpr std::uint32_t kWatchBufferBytes = 0x4000;
constexpr const char* kDefaultMountRoot = "/net";
// Readings of the partner's clock closer to ours than this are timestamp granularity, not offset.
constexpr auto kClockNoise = std::chrono::seconds(1);
constexpr auto kClockOffsetLifetime = std::chrono::seconds(60);
// The name a copy has until it is complete; such files are never copied themselves.
constexpr const char* kCopySuffix = ".lxsync~";
// How often the partner's tree is compared with what it held, unless PartnerRescanSeconds says.
constexpr std::uint32_t kDefaultRescanSeconds = 5;

// An address names one folder below the mount root, nothing else.
bool IsPlainAddress(const std::string& address) {
  return !address.empty() && address != "." && address != ".." && address.find('/') == std::string::npos;
}

LxFileAttributes ReadAttributes(const std::string& path) {
  LxFileAttributes a;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return a;
  a.exists = true;
  a.isDirectory = fs::is_directory(status);
  a.lastWrite = fs::last_write_time(path, ec);
  if (!a.isDirectory) {
    const std::uintmax_t size = fs::file_size(path, ec);
    a.size = ec ? 0 : size;
  }
  return a;
}

// A regular file's size and last-write time; nothing for a missing file or a folder.
std::optional<CDirectorySynchronizerFileState> CurrentState(const std::string& path) {
  const LxFileAttributes a = ReadAttributes(path);
  if (!a.exists || a.isDirectory) return std::nullopt;
  return CDirectorySynchronizerFileState{a.size, a.lastWrite};
}

std::string ParentDirectory(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

CDirectorySynchronizer::CDirectorySynchronizer(std::uint32_t startDelayMs, std::uint32_t stopTimeoutMs)
    : m_startDelayMs(startDelayMs), m_stopTimeoutMs(stopTimeoutMs) {
  ReadPartnerSettings();
}

void CDirectorySynchronizer::ReadPartnerSettings() {
  m_partnerNumber = ReadPartnerControllerNumber();
  m_partnerAddress = ReadControllerIP(m_partnerNumber);
  m_mountRoot = ReadCtrlSysConfigString("PartnerMountRoot");
  if (m_mountRoot.empty()) m_mountRoot = kDefaultMountRoot;
  const std::uint32_t rescanSeconds = ReadCtrlSysConfigDword("PartnerRescanSeconds");
  m_rescanPeriod = std::chrono::seconds(rescanSeconds != 0 ? rescanSeconds : kDefaultRescanSeconds);
}

CDirectorySynchronizer::~CDirectorySynchronizer() { StopAndWait(); }

void CDirectorySynchronizer::StopAndWait() {
  CDirectorySynchronizer::Stop();
  // A thread that outlived Stop's wait still uses this object.
  FinishStop();
}

void CDirectorySynchronizer::Start() {
  if (m_thread.joinable()) {
    if (!m_threadEnded.IsSet()) return;  // still held up since an earlier Stop
    FinishStop();
  }
  m_stop = false;
  m_stopEvent.Reset();
  m_threadEnded.Reset();
  ReadPartnerSettings();
  m_watcher = std::make_unique<CDirectoryChangeWatcher>(kQueueCapacity);
  m_watcher->StartWorkerThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(m_startDelayMs));
  m_thread = std::thread([this] {
    SyncThread();
    m_threadEnded.Set();
  });
}

void CDirectorySynchronizer::Stop() {
  m_stop = true;
  m_stopEvent.Set();
  // A hung partner mount may hold the thread in a file operation: the caller waits a bounded
  // time, and the thread ends by itself once the operation returns. The watcher stays as long
  // as the thread, which waits on its semaphore.
  if (m_thread.joinable() && !m_threadEnded.Wait(m_stopTimeoutMs)) {
    std::cout << "The synchronisation thread did not stop within " << m_stopTimeoutMs << " ms.\n" << std::flush;
    return;
  }
  FinishStop();
}

void CDirectorySynchronizer::FinishStop() {
  if (m_thread.joinable()) m_thread.join();
  if (m_watcher) m_watcher->Terminate();
  m_watcher.reset();
}

void CDirectorySynchronizer::SyncThread() {
  if (!m_watcher) return;
  const std::string local = GetLocalDirectory();
  const std::string remote = GetRemoteDirectory();
  std::error_code ec;
  // An unreachable partner (no address, nothing mounted) ends the thread.
  if (local.empty() || remote.empty() || !fs::is_directory(remote, ec)) return;

  // Watching before the pass: a change made during the pass is then handled after it.
  m_watcher->WatchDirectory(local, true, kWatchBufferBytes);
  m_watcher->WatchDirectory(remote, true, kWatchBufferBytes);
  m_watcher->WaitUntilWatching();
  FullPass(local, remote);

  // Changes made on the partner itself are not reported through its mount: its tree is compared
  // with what it held at the last scan, file by file by size and last-write time.
  m_partnerFiles.clear();
  ScanTree(remote, m_partnerFiles);
  auto nextScan = std::chrono::steady_clock::now() + m_rescanPeriod;
  while (!m_stop) {
    const auto untilScan = std::chrono::duration_cast<std::chrono::milliseconds>(nextScan - std::chrono::steady_clock::now());
    const auto waitMs = static_cast<std::uint32_t>(std::max<std::int64_t>(0, untilScan.count()));
    const int woken = lx::WaitForAny({&m_stopEvent, &m_watcher->GetWaitHandle()}, waitMs);
    if (m_stop) break;
    if (woken == 1) HandleNextChange(local, remote);
    if (std::chrono::steady_clock::now() >= nextScan) {
      RescanPartner(remote);
      nextScan = std::chrono::steady_clock::now() + m_rescanPeriod;
    }
  }
}

void CDirectorySynchronizer::HandleNextChange(const std::string& local, const std::string& remote) {
  if (m_watcher->CheckOverflow()) {
    std::cout << "Queue overflowed.\n" << std::flush;
    // The dropped changes are recovered by comparing both trees again.
    FullPass(local, remote);
    return;
  }
  std::uint32_t action = 0;
  std::string path;
  if (!m_watcher->PopChange(&action, &path) || !AcceptFile(path)) return;
  if (IsOwnChange(action, path)) {
    if (action == kLxFileRenamedNewName) m_oldName.clear();  // its old name was handled alone
    return;
  }
  HandleChangeLocked(action, path);
}

bool CDirectorySynchronizer::ScanTree(const std::string& directory, TreeSnapshot& files) {
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; it != end; it.increment(ec)) {
    if (ec || m_stop) return false;
    const std::string name = it->path().filename().string();
    const fs::file_type type = it->symlink_status(ec).type();
    if (ec) return false;
    if (type == fs::file_type::directory) {
      if (!name.starts_with(".") && !ScanTree(directory + name + "/", files)) return false;
    } else if (type == fs::file_type::regular && !name.ends_with(kCopySuffix)) {
      const std::string path = directory + name;
      if (const auto state = CurrentState(path)) files[path] = *state;
    }
  }
  return !ec;
}

void CDirectorySynchronizer::RescanPartner(const std::string& remote) {
  TreeSnapshot& previous = m_partnerFiles;
  std::error_code ec;
  TreeSnapshot current;
  // A tree that cannot be read whole (the mount went away, a folder failed) proves nothing:
  // files missing from it must not count as removed.
  if (!fs::is_directory(remote, ec) || !ScanTree(remote, current)) return;
  for (const auto& [path, state] : current) {
    const auto before = previous.find(path);
    if (before != previous.end() && before->second == state) continue;
    if (AcceptFile(path)) HandleChangeLocked(kLxFileModified, path);
  }
  for (const auto& [path, state] : previous) {
    if (!current.contains(path) && AcceptFile(path)) HandleChangeLocked(kLxFileRemoved, path);
  }
  previous = std::move(current);
}

// What this host did to a file is no change of that side's: its own notice comes back from the
// watcher, maybe after the user changed the other side again (a deletion right after a copy
// would then be undone), and a copy into the partner's tree is no news for the next scan.
void CDirectorySynchronizer::NoteOwnChange(const std::string& path) {
  const std::optional<FileState> state = CurrentState(path);
  OwnChange& own = m_ownChanges[path];
  own.left = state;
  ++own.notices;
  if (!IsUnder(path, GetRemoteDirectory())) return;
  if (state) m_partnerFiles[path] = *state;
  else m_partnerFiles.erase(path);
}

bool CDirectorySynchronizer::IsOwnCopy(const std::string& path) {
  const auto found = m_ownChanges.find(path);
  return found != m_ownChanges.end() && found->second.left && found->second.left == CurrentState(path);
}

bool CDirectorySynchronizer::IsOwnChange(std::uint32_t action, const std::string& path) {
  const auto found = m_ownChanges.find(path);
  if (found == m_ownChanges.end()) return false;
  // A removal is the notice of a removal or a rename away, anything else that of a copy.
  const bool removal = action == kLxFileRemoved || action == kLxFileRenamedOldName;
  if (removal == found->second.left.has_value()) return false;
  const bool unchanged = found->second.left == CurrentState(path);
  if (--found->second.notices == 0) m_ownChanges.erase(found);
  return unchanged;
}

void CDirectorySynchronizer::FullPass(const std::string& local, const std::string& remote) {
  std::lock_guard lock(m_lock);
  m_ownChanges.clear();  // notices may have been lost; what the pass does is noted anew
  SyncDirectory(local, "*");
  SyncDirectory(remote, "*");
}

void CDirectorySynchronizer::HandleChange(std::uint32_t action, const std::string& path) {
  switch (action) {
    case kLxFileAdded:
    case kLxFileModified:
      SyncFile(path);
      break;
    case kLxFileRemoved:
      OnFileRemoved(path);
      break;
    case kLxFileRenamedOldName:
      OnFileRenamedOld(path);
      break;
    case kLxFileRenamedNewName:
      OnFileRenamedNew(path);
      break;
    default:
      break;
  }
}

void CDirectorySynchronizer::HandleChangeLocked(std::uint32_t action, const std::string& path) {
  std::lock_guard lock(m_lock);
  HandleChange(action, path);
}

void CDirectorySynchronizer::SyncFile(const std::string& path) {
  const std::string counterpart = GetCounterpart(path);
  if (counterpart.empty() || path.ends_with(kCopySuffix)) return;
  LxFileAttributes source, target;
  const int code = CompareFiles(path, &source, counterpart, &target);
  if ((code != kLxCounterpartMissing && code != kLxPathNewer) || source.isDirectory) return;

  // Parent folders are made only below the other side's tree: when the partner's tree is not
  // mounted, nothing is written into the bare mount point.
  const std::string side = IsUnder(counterpart, GetLocalDirectory()) ? GetLocalDirectory() : GetRemoteDirectory();
  std::error_code ec;
  if (!fs::is_directory(side, ec)) return;
  fs::create_directories(ParentDirectory(counterpart), ec);

  // Copied beside the counterpart and renamed over it, so that a failed copy never leaves a
  // truncated file that would then count as the newer one. A file that changed while it was
  // copied (still being written) is not passed on half-written: its next change notice brings
  // it over whole.
  const std::string temp = counterpart + kCopySuffix;
  const CDirectorySynchronizerFileState compared{source.size, source.lastWrite};
  if (!fs::copy_file(path, temp, fs::copy_options::overwrite_existing, ec) || CurrentState(path) != compared ||
      (fs::last_write_time(temp, source.lastWrite, ec), ec) || (fs::rename(temp, counterpart, ec), ec)) {
    fs::remove(temp, ec);
    return;
  }
  NoteOwnChange(counterpart);
}

void CDirectorySynchronizer::OnFileRemoved(const std::string& path) {
  const std::string counterpart = GetCounterpart(path);
  std::error_code ec;
  if (counterpart.empty()) return;
  if (fs::exists(fs::symlink_status(path, ec))) {
    // A file made again since the removal was reported is not removed on the other side,
    // unless this host made it: a full pass copied it back from the other side before the
    // removal was handled.
    if (!IsOwnCopy(path) || !fs::remove(path, ec)) return;
    NoteOwnChange(path);
  }
  if (!fs::is_directory(fs::symlink_status(counterpart, ec)) && fs::remove(counterpart, ec)) {
    NoteOwnChange(counterpart);
  }
}

void CDirectorySynchronizer::OnFileRenamedOld(const std::string& path) { m_oldName = path; }

void CDirectorySynchronizer::OnFileRenamedNew(const std::string& path) {
  const std::string from = m_oldName.empty() ? std::string() : GetCounterpart(m_oldName);
  const std::string to = GetCounterpart(path);
  m_oldName.clear();
  std::error_code ec;
  // As a move that never replaces: a file already under the new name is compared instead.
  if (!from.empty() && !to.empty() && !fs::exists(fs::symlink_status(to, ec))) {
    fs::rename(from, to, ec);
    if (!ec) {
      NoteOwnChange(from);
      NoteOwnChange(to);
    }
  }
  // When the other side had no file under the old name, the new one is copied.
  SyncFile(path);
}

bool CDirectorySynchronizer::AcceptFile(const std::string&) { return true; }

std::string CDirectorySynchronizer::GetRemoteDirectory() {
  if (!IsPlainAddress(m_partnerAddress)) return {};
  std::string root = m_mountRoot;
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root + "/" + m_partnerAddress + GetLocalDirectory();
}

std::int64_t CDirectorySynchronizer::GetClockOffset() {
  std::lock_guard lock(m_offsetLock);
  const auto now = std::chrono::steady_clock::now();
  if (m_clockOffsetRead && now - m_clockOffsetTime < kClockOffsetLifetime) return m_clockOffset;

  // The partner's file system stamps a new file with the partner's clock. The probe lies beside
  // the partner's tree, not in it, so that it causes no change in the tree.
  std::string remote = GetRemoteDirectory();
  if (remote.empty()) return 0;
  remote.pop_back();
  const std::string probe = ParentDirectory(remote) + ".lxclock." + std::to_string(::getpid());
  const auto before = fs::file_time_type::clock::now();
  bool made = static_cast<bool>(std::ofstream(probe));
  const auto after = fs::file_time_type::clock::now();
  std::error_code ec;
  const fs::file_time_type stamped = fs::last_write_time(probe, ec);
  fs::remove(probe, ec);
  m_clockOffset = 0;
  if (made) {
    const auto offset = stamped - (before + (after - before) / 2);
    if (offset >= kClockNoise || offset <= -kClockNoise) {
      m_clockOffset = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(offset).count();
    }
  }
  m_clockOffsetRead = true;
  m_clockOffsetTime = now;
  return m_clockOffset;
}

bool CDirectorySynchronizer::IsUnder(const std::string& path, const std::string& directory) const {
  return !directory.empty() && path.size() > directory.size() && path.starts_with(directory);
}

std::string CDirectorySynchronizer::GetCounterpart(const std::string& path) {
  const std::string local = GetLocalDirectory();
  const std::string remote = GetRemoteDirectory();
  if (remote.empty()) return {};
  if (IsUnder(path, local)) return remote + path.substr(local.size());
  if (IsUnder(path, remote)) return local + path.substr(remote.size());
  return {};
}

int CDirectorySynchronizer::CompareFiles(const std::string& path, LxFileAttributes* attributes,
                                         const std::string& counterpart, LxFileAttributes* counterpartAttributes) {
  LxFileAttributes a = ReadAttributes(path);
  LxFileAttributes b = ReadAttributes(counterpart);
  if (attributes != nullptr) *attributes = a;
  if (counterpartAttributes != nullptr) *counterpartAttributes = b;
  if (!a.exists) return b.exists ? kLxPathMissing : kLxBothMissing;
  if (!b.exists) return kLxCounterpartMissing;
  if (a.lastWrite == b.lastWrite && a.size == b.size) return kLxSameFile;

  // Times are compared once the local time is shifted onto the partner's clock.
  const auto offset = std::chrono::duration_cast<fs::file_time_type::duration>(
      std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>(GetClockOffset()));
  const bool pathIsLocal = IsUnder(path, GetLocalDirectory());
  const auto localTime = (pathIsLocal ? a.lastWrite : b.lastWrite) + offset;
  const auto remoteTime = pathIsLocal ? b.lastWrite : a.lastWrite;
  if (remoteTime == localTime && a.size != b.size) {
    // Equal times with different sizes: a file written again within one tick of the clock
    // keeps its time, so a copy of what it held before looks as new as the file. The file whose
    // change is handled is the one written last, unless it is this host's own copy that nobody
    // has changed since: then the other side was written again after it was copied.
    return IsOwnCopy(path) ? kLxCounterpartNewer : kLxPathNewer;
  }
  // Otherwise the remote side wins ties.
  const bool remoteWins = remoteTime >= localTime;
  return (pathIsLocal ? !remoteWins : remoteWins) ? kLxPathNewer : kLxCounterpartNewer;
}

void CDirectorySynchronizer::SyncDirectory(const std::string& directory, const std::string& mask) {
  std::error_code ec;
  std::vector<std::string> subdirectories, files;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeError;
    const fs::file_type type = it->symlink_status(typeError).type();
    if (type == fs::file_type::directory) {
      if (!name.starts_with(".")) subdirectories.push_back(directory + name + "/");
    } else if (type == fs::file_type::regular && ::fnmatch(mask.c_str(), name.c_str(), 0) == 0) {
      files.push_back(directory + name);
    }
  }
  for (const std::string& sub : subdirectories) {
    if (m_stop) return;
    SyncDirectory(sub, mask);
  }
  for (const std::string& file : files) {
    if (m_stop) return;
    SyncFile(file);
    std::cout << file << '\n';
  }
  std::cout << std::flush;
}
