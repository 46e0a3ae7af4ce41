#include "LX4000CommandLineInterpreter/TemporarySystemAddress.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/ExclusiveFileLock.h"

namespace lx::cli {

namespace {

constexpr const char* kControllerValue = "Controller1IP";
constexpr const char* kPrimaryHostValue = "PrimaryHostIP";
// What the runs that point the system elsewhere share: the values as they were before the first
// of them, and per run its address, by process ID, numbered in the order the runs began.
constexpr const char* kRunsKey = "LxrouteTemporaryAddress";
constexpr const char* kSavedMarker = "Saved";
constexpr const char* kSavedPrefix = "Saved";
constexpr const char* kSequence = "Sequence";
constexpr const char* kRunPrefix = "Run.";

RegistryKey ConfigKey() { return RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY); }

void PutBack(const RegistryKey& key, const char* name, const std::optional<std::string>& value) {
  if (value) {
    key.WriteString(name, *value);
  } else {
    key.DeleteValue(name);
  }
}

// Runs of lxroute on this host, across processes, take turns at the shared record.
class RunsLock : public lx::ExclusiveFileLock {
 public:
  RunsLock() : lx::ExclusiveFileLock(GetRegistryDirectory() + "/lxroute-address.lock") {}
};

struct LiveRun {
  std::uint64_t order = 0;
  std::string address;
};

bool ProcessLives(const std::string& pidText) {
  const long pid = std::strtol(pidText.c_str(), nullptr, 10);
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The runs recorded whose processes still live, the latest last; the records of the others
// (killed outright) go.
std::optional<LiveRun> LatestLiveRun(const RegistryKey& runs) {
  std::optional<LiveRun> latest;
  for (const std::string& name : runs.ValueNames()) {
    if (name.rfind(kRunPrefix, 0) != 0) continue;
    const std::optional<std::string> value = runs.ReadString(name);
    if (!value || !ProcessLives(name.substr(std::char_traits<char>::length(kRunPrefix)))) {
      runs.DeleteValue(name);
      continue;
    }
    const std::size_t blank = value->find(' ');
    LiveRun run{std::strtoull(value->c_str(), nullptr, 10), blank == std::string::npos ? "" : value->substr(blank + 1)};
    if (!latest || run.order > latest->order) latest = run;
  }
  return latest;
}

// "Run.<process ID>.<number of the object in its process>".
std::string NewRunName() {
  static std::atomic<std::uint32_t> objects{0};
  return kRunPrefix + std::to_string(::getpid()) + "." + std::to_string(++objects);
}

bool WriteAddress(const RegistryKey& key, const std::string& address) {
  return key.WriteString(kControllerValue, address) == ERROR_SUCCESS &&
         key.WriteString(kPrimaryHostValue, address) == ERROR_SUCCESS;
}

}  // namespace

bool TemporarySystemAddress::Set(const std::string& address) {
  std::unique_lock lock(m_lock);
  bool written = false;
  {
    RunsLock runsLock;
    const RegistryKey key = ConfigKey();
    if (!key) return false;
    const RegistryKey runs = key.CreateSubKey(kRunsKey);
    if (!runs) return false;
    // The first of the runs under way records what the values held; a record left by runs
    // that were all killed outright still holds the values from before them.
    if (!LatestLiveRun(runs) && !runs.ReadDword(kSavedMarker)) {
      PutBack(runs, (std::string(kSavedPrefix) + kControllerValue).c_str(), key.ReadString(kControllerValue));
      PutBack(runs, (std::string(kSavedPrefix) + kPrimaryHostValue).c_str(), key.ReadString(kPrimaryHostValue));
      runs.WriteDword(kSavedMarker, 1);
    }
    const std::uint32_t order = runs.ReadDword(kSequence).value_or(0) + 1;
    runs.WriteDword(kSequence, order);
    if (m_runName.empty()) m_runName = NewRunName();
    runs.WriteString(m_runName, std::to_string(order) + " " + address);
    written = WriteAddress(key, address);
  }
  if (written) return true;
  lock.unlock();
  Restore();
  return false;
}

void TemporarySystemAddress::Restore() {
  std::lock_guard lock(m_lock);
  if (m_runName.empty()) return;
  const std::string runName = std::exchange(m_runName, {});
  RunsLock runsLock;
  const RegistryKey key = ConfigKey();
  if (!key) return;
  const RegistryKey runs = key.OpenSubKey(kRunsKey, KEY_READ | KEY_SET_VALUE);
  if (!runs) return;
  runs.DeleteValue(runName);
  // Another run still under way keeps the system pointed where the latest of them wants it.
  if (const std::optional<LiveRun> other = LatestLiveRun(runs)) {
    WriteAddress(key, other->address);
    return;
  }
  PutBack(key, kControllerValue, runs.ReadString(std::string(kSavedPrefix) + kControllerValue));
  PutBack(key, kPrimaryHostValue, runs.ReadString(std::string(kSavedPrefix) + kPrimaryHostValue));
  key.DeleteTree(kRunsKey);
}

}  // namespace lx::cli
