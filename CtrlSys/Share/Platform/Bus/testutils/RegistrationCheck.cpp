// LxRegistrationCheck server <program> | module <file>: registers and unregisters, in a temporary
// install root (as for a private bus), a local server (its /RegServer and /UnregServer) or a
// plug-in or in-process object (its DllRegisterServer and DllUnregisterServer), and checks what
// each leaves: after the registration at least one class whose LocalServer32 is the program (and
// the service file that starts it) or whose InprocServer32 is the module, after the
// unregistration none. Prints what is wrong and exits 1; 0 when all is right. The test that
// lx_add_local_server, lx_add_plugin and lx_add_inproc_object add for each of theirs.
#include <dlfcn.h>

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
#include "Platform/Com/Activation.h"
#include "Platform/Registry/RegistryKey.h"
#include "ServiceStartLine.h"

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

// The classes whose `serverKey` (LocalServer32, InprocServer32) names `file`.
std::vector<std::string> ClassesServedBy(const std::string& serverKey, const std::string& file) {
  std::vector<std::string> found;
  lx::RegistryKey classes = lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "CLSID");
  if (!classes) return found;
  for (const std::string& clsid : classes.SubKeyNames()) {
    auto server = classes.OpenSubKey(clsid + "\\" + serverKey);
    if (server && server.ReadString("") == file) found.push_back(clsid);
  }
  return found;
}

// The module's DllUnregisterServer; E_FAIL when it cannot be loaded or has none.
HRESULT UnregisterModule(const std::string& module) {
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return E_FAIL;
  const auto unregister = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllUnregisterServer"));
  const HRESULT hr = unregister != nullptr ? unregister() : E_FAIL;
  ::dlclose(handle);
  return hr;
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

void CheckLocalServer(const std::string& program, Check& check) {
  const std::string serviceFile = lx::bus::ServiceDirectory() + "/" + lx::bus::BusNameForProgram(program) + ".service";
  check.That(RunProgram(program, "/RegServer") == 0, "/RegServer failed");
  check.That(!ClassesServedBy("LocalServer32", program).empty(),
             "/RegServer registered no class with LocalServer32 " + program);
  check.That(FileText(serviceFile).find(lx::bus::testing::ExpectedServiceStartLine(program)) != std::string::npos,
             "no service file " + serviceFile + " starting " + program);
  check.That(RunProgram(program, "-UnregServer") == 0, "/UnregServer failed");
  check.That(ClassesServedBy("LocalServer32", program).empty(), "/UnregServer left classes registered");
  check.That(!fs::exists(serviceFile), "/UnregServer left " + serviceFile);
}

void CheckModule(const std::string& module, Check& check) {
  check.That(lx::RegisterPluginLibrary(module) == S_OK, "DllRegisterServer of " + module + " failed");
  check.That(!ClassesServedBy("InprocServer32", module).empty(),
             "DllRegisterServer registered no class with InprocServer32 " + module);
  check.That(UnregisterModule(module) == S_OK, "DllUnregisterServer of " + module + " failed");
  check.That(ClassesServedBy("InprocServer32", module).empty(), "DllUnregisterServer left classes registered");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  if (kind != "server" && kind != "module") {
    std::fprintf(stderr, "usage: %s server <local-server program> | module <plug-in file>\n", argv[0]);
    return 2;
  }
  const std::string file = fs::absolute(argv[2]).string();
  std::string pattern = (fs::temp_directory_path() / "lxregcheck.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 2;
  const std::string root = pattern;
  ::setenv("LX_INSTALL_ROOT", root.c_str(), 1);
  ::setenv("LX_BUS_ADDRESS", ("unix:path=" + root + "/bus").c_str(), 1);
  for (const char* other : {"LX_REGISTRY_DIR", "LX_BUS_SERVICE_DIR", "DBUS_STARTER_ADDRESS"}) ::unsetenv(other);

  Check check;
  if (kind == "server") {
    CheckLocalServer(file, check);
  } else {
    CheckModule(file, check);
  }

  std::error_code ec;
  fs::remove_all(root, ec);
  return check.Failed() ? 1 : 0;
}
