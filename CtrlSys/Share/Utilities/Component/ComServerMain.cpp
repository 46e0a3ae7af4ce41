#include "Utilities/Component/ComServerMain.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "Platform/Registry/RegistryKey.h"
#include "Utilities/Component/LxProcessImpl.h"

namespace lx {

namespace {

constexpr std::size_t kMaxSwitch = 100;

// The application ID's own keys: its name, and the program's key naming it.
LONG WriteAppIdKeys(const ComServerProgram& program, const std::string& executable) {
  const std::string appId = GuidToString(program.appId);
  LONG err = RegistryKey::Create(HKEY_CLASSES_ROOT, "AppID\\" + appId).WriteString("", program.appIdName);
  if (err == ERROR_SUCCESS) {
    err = RegistryKey::Create(HKEY_CLASSES_ROOT, "AppID\\" + executable).WriteString("AppID", appId);
  }
  return err;
}

void RemoveAppIdKeys(const ComServerProgram& program, const std::string& executable) {
  RegistryKey appIds = RegistryKey::Open(HKEY_CLASSES_ROOT, "AppID", KEY_ALL_ACCESS);
  if (!appIds) return;
  appIds.DeleteTree(GuidToString(program.appId));
  appIds.DeleteTree(executable);
}

int Register(bus::LocalServer& server, const ComServerProgram& program, RegistrationSwitch which) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string executable = self.filename().string();
  if (which == RegistrationSwitch::kUnregister) {
    if (program.appId != GUID_NULL) RemoveAppIdKeys(program, executable);
    return FAILED(server.Unregister()) ? 1 : 0;
  }
  if (ec || FAILED(server.Register(self.string()))) return 1;
  // After the class registration, which names the application ID under each class.
  if (program.appId == GUID_NULL) return 0;
  return WriteAppIdKeys(program, executable) == ERROR_SUCCESS ? 0 : 1;
}

int Serve(bus::LocalServer& server, const ComServerProgram& program) {
  if (program.beforeServe) program.beforeServe();
  if (FAILED(server.RegisterClassObjects()) || FAILED(server.ResumeClassObjects())) return 1;
  {
    CLxProcessWrapper process;  // registered with the host agent while the server runs
    server.RunUntilQuit();
  }
  server.RevokeClassObjects();
  if (program.afterServe) program.afterServe();
  return 0;
}

}  // namespace

std::optional<RegistrationSwitch> FindRegistrationSwitch(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) continue;
    std::string token = arg.substr(1, std::min(arg.find(' ', 1), kMaxSwitch + 1) - 1);
    for (char& c : token) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (token == "unregserver") return RegistrationSwitch::kUnregister;
    if (token == "regserver") return RegistrationSwitch::kRegister;
  }
  return std::nullopt;
}

int RunComServerProgram(int argc, char** argv, const ComServerProgram& program) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int code = 0;
  {
    bus::LocalServer server(program.programName, program.classes);
    const std::optional<RegistrationSwitch> registration = FindRegistrationSwitch(argc, argv);
    code = registration ? Register(server, program, *registration) : Serve(server, program);
  }
  CoUninitialize();
  return code;
}

}  // namespace lx
