// The one host the agent keeps: this controller, the container of the process records (keyed by
// process ID) and its installed version. Guarded by the process table's lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Interfaces/LXAGENTLib.h"

namespace lx::agent {

// The host name every record carries; callers' host names are ignored.
inline constexpr const char* kLocalHostName = "LOCAL";

struct ProcessRecord {
  std::string imageName;  // program file name without its folder; empty until known
  std::int32_t processId = 0;
  LxProcessStatus state = psLxPending;
  ComPtr<ILxProcessItf> processObject;
  bool seen = true;     // found by the last scan
  std::uint32_t age = 0;  // poll rounds without word from the process
};

class LocalHost {
 public:
  // Keeps the first record when the ID is present already; answers the record in the map.
  ProcessRecord& AddProcess(ProcessRecord record);
  // Answers the record's process object, so that the caller releases it outside its lock.
  ComPtr<ILxProcessItf> RemoveProcess(std::int32_t processId);
  ProcessRecord* FindProcess(std::int32_t processId);
  // Every record, ascending process ID.
  std::vector<ProcessRecord*> GetProcesses();
  bool Empty() const { return m_records.empty(); }

  void SetInstalledVersion(std::string version) { m_installedVersion = std::move(version); }
  const std::string& InstalledVersion() const { return m_installedVersion; }

 private:
  std::map<std::int32_t, ProcessRecord> m_records;
  std::string m_installedVersion;
};

}  // namespace lx::agent
