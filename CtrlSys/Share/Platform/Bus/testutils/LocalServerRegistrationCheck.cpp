// LxLocalServerRegistrationCheck <program>: runs the local server's /RegServer and /UnregServer
// in a temporary install root (as for a private bus) and checks what they leave: after the first
// at least one class whose LocalServer32 is the program and the service file that starts it,
// after the second neither. Prints what is wrong and exits 1; 0 when all is right. The test that
// lx_add_local_server adds for every local server.
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Platform/Bus/Bus.h"
#include "Platform/Registry/RegistryKey.h"

namespace fs = std::filesystem;

namespace {

int RunProgram(const std::string& program, const char* argument) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execl(program.c_str(), program.c_str(), argument, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The classes registered with `program` as their local server.
std::vector<std::string> ClassesServedBy(const std::string& program) {
  std::vector<std::string> found;
  lx::RegistryKey classes = lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "CLSID");
  if (!classes) return found;
  for (const std::string& clsid : classes.SubKeyNames()) {
    auto server = classes.OpenSubKey(clsid + "\\LocalServer32");
    if (server && server.ReadString("") == program) found.push_back(clsid);
  }
  return found;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Check {
 public:
  void That(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    m_failed = true;
  }
  bool Failed() const { return m_failed; }

 private:
  bool m_failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <local-server program>\n", argv[0]);
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  std::string pattern = (fs::temp_directory_path() / "lxregcheck.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 2;
  const std::string root = pattern;
  ::setenv("LX_INSTALL_ROOT", root.c_str(), 1);
  ::setenv("LX_BUS_ADDRESS", ("unix:path=" + root + "/bus").c_str(), 1);
  for (const char* other : {"LX_REGISTRY_DIR", "LX_BUS_SERVICE_DIR", "DBUS_STARTER_ADDRESS"}) ::unsetenv(other);
  const std::string serviceFile = lx::bus::ServiceDirectory() + "/" + lx::bus::BusNameForProgram(program) + ".service";

  Check check;
  check.That(RunProgram(program, "/RegServer") == 0, "/RegServer failed");
  check.That(!ClassesServedBy(program).empty(), "/RegServer registered no class with LocalServer32 " + program);
  check.That(FileText(serviceFile).find("Exec=\"" + program + "\"\n") != std::string::npos,
             "no service file " + serviceFile + " starting " + program);
  check.That(RunProgram(program, "-UnregServer") == 0, "/UnregServer failed");
  check.That(ClassesServedBy(program).empty(), "/UnregServer left classes registered");
  check.That(!fs::exists(serviceFile), "/UnregServer left " + serviceFile);

  std::error_code ec;
  fs::remove_all(root, ec);
  return check.Failed() ? 1 : 0;
}
