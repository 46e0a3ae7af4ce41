// The pieces a test or benchmark needs to run the real router server on one controller: the
// controller-state service of a single active controller (in a network namespace of the caller's
// own, so that UDP port 6557 is its alone), the router protocol plug-ins registered, and the wait
// until the router server serves a router.
#pragma once

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Interfaces/LxRtrServerCO.h"

extern char** environ;

namespace lx::distributor::testing {

// Starts `program` (the controller-state service host) for controller 1 without a partner, whose
// master service runs, with a registry of its own below `dir`; its process ID, -1 on failure.
inline pid_t StartSingleControllerState(const std::filesystem::path& dir, const char* program) {
  std::filesystem::create_directories(dir / "reg");
  std::filesystem::create_directories(dir / "flags");
  std::ofstream(dir / "reg" / "HKLM.reg", std::ios::binary)
      << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG]\r\n"
         "\"ControllerNumber\"=dword:00000001\r\n\"PartnerControllerNumber\"=dword:00000000\r\n";
  std::ofstream(dir / "flags" / "LxMasterCO") << "running\n";
  const std::string log = (dir / "LocalAgent.log").string(), flags = (dir / "flags").string();
  // A registry of its own (a private bus leaves LX_REGISTRY_DIR unset); the rest as the caller's.
  std::vector<std::string> environment = {"LX_REGISTRY_DIR=" + (dir / "reg").string()};
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(program), const_cast<char*>(log.c_str()), const_cast<char*>(flags.c_str()),
                        nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(program, argv, envp.data());
    ::_exit(127);
  }
  return pid;
}

// Ends a process the test started (SIGTERM) and reaps it.
inline void StopProcess(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// Writes the registration of a plug-in through its DllRegisterServer; false with the reason.
inline bool RegisterPlugin(const char* path, std::string* why) {
  void* module = ::dlopen(path, RTLD_NOW);
  if (module == nullptr) {
    *why = ::dlerror();
    return false;
  }
  auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(module, "DllRegisterServer"));
  if (reg == nullptr || reg() != S_OK) {
    *why = std::string("DllRegisterServer of ") + path + " failed";
    return false;
  }
  return true;
}

// True once the router server reports `router` active, within 20 s.
inline bool WaitUntilRouterActive(ILxRtrServer6Itf* rtrServer, std::int32_t router) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::int32_t count = 0;
    std::vector<std::int32_t> ids;
    LxStatus status = sLxUnknownSWError;
    if (SUCCEEDED(rtrServer->GetActiveRtrs(&count, &ids, &status)) && status == sLxSuccess &&
        std::find(ids.begin(), ids.end(), router) != ids.end()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace lx::distributor::testing
