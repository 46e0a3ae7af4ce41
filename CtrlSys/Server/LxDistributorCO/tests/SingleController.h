// The pieces of a single active controller that the distributor's end-to-end tests start as the
// system master would: the controller-state service of a controller without partner whose
// master service runs, the router plug-ins registered in this process's registry, and the
// start-up and shut-down of a major component.
#pragma once

#include <gtest/gtest.h>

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

#include "Interfaces/LxCommon.h"
#include "Interfaces/LxRtrServerCO.h"

namespace single_controller {

inline void RegisterPlugin(const char* path) {
  void* module = ::dlopen(path, RTLD_NOW);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(module, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_EQ(reg(), S_OK);
}

// Starts the service program in `dir`, with a registry of its own; the pid goes to `pid`.
inline void StartControllerState(const char* program, const std::filesystem::path& dir, pid_t* pid) {
  std::filesystem::create_directories(dir / "reg");
  std::filesystem::create_directories(dir / "flags");
  std::ofstream(dir / "reg" / "HKLM.reg", std::ios::binary)
      << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG]\r\n"
         "\"ControllerNumber\"=dword:00000001\r\n\"PartnerControllerNumber\"=dword:00000000\r\n";
  std::ofstream(dir / "flags" / "LxMasterCO") << "running\n";
  const std::string log = (dir / "LocalAgent.log").string(), flags = (dir / "flags").string();
  // A registry of its own (the private bus left LX_REGISTRY_DIR unset); the rest as this process's.
  std::vector<std::string> environment = {"LX_REGISTRY_DIR=" + (dir / "reg").string()};
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  char* const argv[] = {const_cast<char*>(program), const_cast<char*>(log.c_str()), const_cast<char*>(flags.c_str()),
                        nullptr};
  *pid = ::fork();
  if (*pid == 0) {
    ::execve(program, argv, envp.data());
    ::_exit(127);
  }
  ASSERT_GT(*pid, 0);
}

inline void StopProcess(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

inline void Initialize(IUnknown* server, IUnknown* data) {
  ComPtr<ILxMajorComponentItf> major;
  ASSERT_EQ(server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()), S_OK);
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(major->Initialize(data, 0, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);
}

inline void Shutdown(IUnknown* server) {
  ComPtr<ILxMajorComponentItf> major;
  if (SUCCEEDED(server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()))) major->Shutdown();
}

// True once the router server reports the router as active (within 20 s).
inline bool WaitUntilRouterActive(ILxRtrServer6Itf* rtrServer, std::int32_t router) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::int32_t count = 0;
    std::vector<std::int32_t> ids;
    LxStatus status = sLxUnknownSWError;
    if (SUCCEEDED(rtrServer->GetActiveRtrs(&count, &ids, &status)) && status == sLxSuccess &&
        std::find(ids.begin(), ids.end(), router) != ids.end()) {
      return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

}  // namespace single_controller
