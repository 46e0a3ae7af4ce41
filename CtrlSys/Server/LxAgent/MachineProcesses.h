// The machine's processes as the process table sees them, and which of them are the system's
// own: a process is ours only when it runs a program file that lies directly in the system's
// program folder and whose name carries one of the system's image prefixes, and it was started
// for this install (the same LX_INSTALL_ROOT as this process's).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Service/HostPower.h"

namespace lx::agent {

class IMachineProcesses {
 public:
  virtual ~IMachineProcesses() = default;
  // nullopt when the machine's processes cannot be listed.
  virtual std::optional<std::vector<std::int32_t>> ListProcessIds() = 0;
  virtual std::optional<std::string> ProgramPath(std::int32_t pid) = 0;
  // Whether the process was started for this install: another site's are not the system's even
  // when they run the same program files.
  virtual bool OfThisInstall(std::int32_t pid) = 0;
  virtual bool Kill(std::int32_t pid) = 0;
  // Restarts or powers off the host; answers whether the request was taken, or why not.
  virtual lx::ServiceControlResult ShutDown(lx::HostShutdown how) = 0;
};

// /proc, signals and the host's service manager.
std::unique_ptr<IMachineProcesses> MakeMachineProcesses();

// The program file name without its folder.
std::string ImageNameOf(const std::string& programPath);

// Whether the first four characters of the image name, upper-cased, are a system prefix.
bool HasSystemImagePrefix(const std::string& imageName);

class SystemPrograms {
 public:
  // `programFolder`: where the system's programs are installed.
  explicit SystemPrograms(const std::string& programFolder);
  // Exact match of the folder (after resolving links) and the image prefix.
  bool IsSystemProgram(const std::string& programPath) const;

 private:
  std::string m_folder;
};

}  // namespace lx::agent
