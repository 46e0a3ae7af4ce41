/*
 * Maps directory ids and Windows-form paths to Linux directories, creating them as it goes.
 * GetSystemPath is the cached entry; on a miss it calls ResolveSystemPath, which picks the path
 * for the id and hands it to ResolveDirectory for the drive fallback. Each attempt ends in
 * CPathCreator, which makes the missing levels. An empty string means failure throughout, and
 * successful results end in '/' so that callers can append a file name directly.
 */
#include "Utilities/Core/SystemPath.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "Platform/Paths/InstallPaths.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/UserAccount.h"

namespace {

namespace fs = std::filesystem;

// Indexed by LxSystemPathId, so the order here must follow the enumerators.
constexpr std::array<const char*, kLxPathCount> kWindowsPaths = {
    "C:\\quorvex\\ardo\\",
    "C:\\quorvex\\ardo\\bin\\",
    "C:\\quorvex\\ardo\\data\\",
    "C:\\quorvex\\ardo\\data\\bak\\",
    "C:\\quorvex\\ardo\\install\\",
    "C:\\quorvex\\ardo\\install\\client\\",
    "C:\\quorvex\\ardo\\usersys\\edit\\",
    "C:\\quorvex\\ardo\\usersys\\live\\",
    "C:\\quorvex\\ardo\\web\\",
    "C:\\quorvex\\ardo\\web\\configgui\\",
    "C:\\quorvex\\ardo\\web\\images\\",
    "C:\\quorvex\\utils\\",
    "C:\\winnt\\system32\\",
    "C:\\inetpub\\ftproot\\",
    "D:\\quorvex\\ardo\\userlocal\\",
    "D:\\quorvex\\ardo\\userlocal\\panels\\",
    "D:\\quorvex\\ardo\\userlocal\\logs\\",
    "C:\\quorvex\\ardo\\usersys\\configstatus\\",
};

// One slot per id. A slot's string is written once, under the lock, before its done flag is set,
// and is not changed afterwards; this is what lets GetSystemPath return references to it.
struct PathCache {
  std::mutex lock;
  std::array<std::string, kLxPathCount> resolved;
  std::array<std::atomic<bool>, kLxPathCount> done{};
};

PathCache& Cache() {
  static PathCache* cache = new PathCache;  // never destroyed: read by static destructors too
  return *cache;
}

// Creates the Linux directory of a Windows-form path; its Linux form (ending in '/') or "".
std::string CreateWindowsDirectory(const std::string& windowsPath) {
  std::optional<std::string> linux = lx::ToLinuxPath(windowsPath);
  if (!linux || linux->empty()) return {};
  if (linux->back() != '/') *linux += '/';
  return CPathCreator().CreatePath(*linux) ? *linux : std::string();
}

std::atomic<bool> g_perUserLocalPath{false};

// The logged-on user's userlocal directory, or "". It lies outside the drive trees, so there is
// no other drive to move it to when it cannot be created.
std::string ResolvePerUserLocal() {
  std::string path = lx::GetUserAppDataDirectory();
  if (path.empty()) return {};
  if (path.back() != '/') path += '/';
  path += "quorvex/ardo/userlocal/";
  return CPathCreator().CreatePath(path) ? path : std::string();
}

}  // namespace

void SetPerUserLocalPath(bool enable) { g_perUserLocalPath.store(enable); }

void ResolveSystemPath(int id, std::string& output, bool noFallback) {
  output.clear();
  if (id < 0 || id >= kLxPathCount) return;
  // The setting is read only after the cheaper tests have passed. Once this branch is taken an
  // empty result is final: the shared directory is not tried instead.
  if (id == kLxPathUserLocal && !noFallback && g_perUserLocalPath.load() &&
      ReadCtrlSysConfigDword("ZovirivURUUseLogin") != 0) {
    output = ResolvePerUserLocal();
    return;
  }
  ResolveDirectory(kWindowsPaths[static_cast<std::size_t>(id)], output, noFallback);
}

const char* GetSystemPathWindowsForm(int id) {
  return id >= 0 && id < kLxPathCount ? kWindowsPaths[static_cast<std::size_t>(id)] : "";
}

void ResolveDirectory(const std::string& windowsPath, std::string& output, bool noFallback) {
  output = CreateWindowsDirectory(windowsPath);
  // An empty path stops here, which also makes the writes to moved[0] below valid.
  if (!output.empty() || windowsPath.empty()) return;
  if (noFallback) {
    // The path is answered even though it could not be created, so here a non-empty output does
    // not prove that the directory exists.
    output = lx::ToLinuxPath(windowsPath).value_or(std::string());
    if (!output.empty() && output.back() != '/') output += '/';
    return;
  }
  std::error_code error;
  const fs::path current = fs::current_path(error);
  if (error) return;
  // The drive of the current directory, when it lies in one of the system's trees.
  const std::optional<std::string> currentWindows = lx::ToWindowsPath(current.string());
  std::string moved = windowsPath;
  if (currentWindows && currentWindows->size() > 1 && (*currentWindows)[1] == ':') {
    moved[0] = (*currentWindows)[0];
    output = CreateWindowsDirectory(moved);
    if (!output.empty()) return;
  }
  moved[0] = 'C';
  output = CreateWindowsDirectory(moved);
}

const std::string& GetSystemPath(int id, bool noFallback) {
  static const std::string kNone;
  if (id < 0 || id >= kLxPathCount) return kNone;
  PathCache& cache = Cache();
  const auto index = static_cast<std::size_t>(id);
  // Fast path without the lock: the acquire load pairs with the release store below, so a thread
  // that sees the flag set also sees the finished string. Since a cached id returns here,
  // noFallback has an effect only until the id's first success.
  if (cache.done[index].load(std::memory_order_acquire)) return cache.resolved[index];
  std::lock_guard lock(cache.lock);
  // Tested again under the lock, as another thread may have filled the slot while this one waited.
  if (!cache.done[index].load(std::memory_order_relaxed)) {
    std::string resolved;
    ResolveSystemPath(id, resolved, noFallback);
    // Leaves the flag unset, so the next call tries again.
    if (resolved.empty()) return kNone;
    cache.resolved[index] = std::move(resolved);
    cache.done[index].store(true, std::memory_order_release);
  }
  return cache.resolved[index];
}

bool IsPredecessorProduct() { return ReadCtrlSysConfigString("ProductName") == "LX400"; }

// Repeated and trailing slashes yield no empty components: "//a//b/" gives "/", "a", "b".
void CPathCreator::SplitPath(const std::string& path) {
  m_components.clear();
  if (!path.empty() && path.front() == '/') m_components.emplace_back("/");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) m_components.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

bool CPathCreator::CreatePath(const std::string& path) {
  SplitPath(path);
  if (m_components.empty()) return false;
  // The walk starts from the first component, which is not itself created; for an absolute path
  // that is "/". The components are used up on the way, so GetComponents does not show the full
  // path after CreatePath.
  std::string working = m_components.front();
  m_components.pop_front();
  std::error_code error;
  // Skip the levels that exist.
  while (!m_components.empty()) {
    const std::string next = working + (working.back() == '/' ? "" : "/") + m_components.front();
    if (!fs::is_directory(next, error)) break;
    working = next;
    m_components.pop_front();
  }
  bool created = true;
  for (; !m_components.empty(); m_components.pop_front()) {
    working += (working.back() == '/' ? "" : "/") + m_components.front();
    // create_directory returns false for a directory that already exists, for instance one another
    // process has just made, so the second test decides whether the level is there.
    created = fs::create_directory(working, error) || fs::is_directory(working, error);
    if (!created) break;
  }
  return created;
}
