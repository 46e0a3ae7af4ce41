#include "Utilities/CtrlState/testutils/SingleControllerService.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace lx::testing {

SingleControllerService::SingleControllerService(const std::filesystem::path& dir, const char* program) {
  std::filesystem::create_directories(dir / "reg");
  std::filesystem::create_directories(dir / "flags");
  std::ofstream(dir / "reg" / "HKLM.reg", std::ios::binary)
      << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG]\r\n"
         "\"ControllerNumber\"=dword:00000001\r\n\"PartnerControllerNumber\"=dword:00000000\r\n";
  std::ofstream(dir / "flags" / "LxMasterCO") << "running\n";
  const std::string registry = "LX_REGISTRY_DIR=" + (dir / "reg").string();
  const std::string log = (dir / "LocalAgent.log").string(), flags = (dir / "flags").string();
  m_pid = ::fork();
  if (m_pid == 0) {
    ::execlp("env", "env", registry.c_str(), program, log.c_str(), flags.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

SingleControllerService::~SingleControllerService() {
  if (m_pid <= 0) return;
  ::kill(m_pid, SIGTERM);
  ::waitpid(m_pid, nullptr, 0);
}

}  // namespace lx::testing
