// LxLogFileServerObj: the log file server, a local server of the class LxLogFileServer, started on
// demand when a component's log front end first creates its object, and ending by itself about a
// second after the last object is released. "/RegServer" and "/UnregServer" (also with '-', any
// case) write and remove its registration.
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

#include "Interfaces/LxLogFileServerObj.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Com/Activation.h"
#include "Platform/Registry/RegistryKey.h"
#include "Server/LxLogFileServerObj/LxLogFileServer.h"
#include "Utilities/Component/LxProcessImpl.h"

namespace {

using lx::logserver::CLogServerProcess;
using lx::logserver::CLxLogFileServer;

constexpr std::size_t kMaxSwitch = 100;

enum class Switch { kRegister, kUnregister };

// The first registration switch among the arguments: a token after '-' or '/', up to the first
// blank and at most 100 characters, compared without regard to case. Others are passed over.
std::optional<Switch> RegistrationSwitch(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) continue;
    std::string token = arg.substr(1, std::min(arg.find(' ', 1), kMaxSwitch + 1) - 1);
    for (char& c : token) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (token == "unregserver") return Switch::kUnregister;
    if (token == "regserver") return Switch::kRegister;
  }
  return std::nullopt;
}

// The application ID's own keys: its name, and the program's key naming it.
LONG WriteAppIdKeys(const std::string& program) {
  const std::string appId = GuidToString(kLxLogFileServerClass.appId);
  LONG err =
      lx::RegistryKey::Create(HKEY_CLASSES_ROOT, "AppID\\" + appId).WriteString("", kLxLogFileServerClass.server);
  if (err == ERROR_SUCCESS)
    err = lx::RegistryKey::Create(HKEY_CLASSES_ROOT, "AppID\\" + program).WriteString("AppID", appId);
  return err;
}

void RemoveAppIdKeys(const std::string& program) {
  lx::RegistryKey appIds = lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "AppID", KEY_ALL_ACCESS);
  if (!appIds) return;
  appIds.DeleteTree(GuidToString(kLxLogFileServerClass.appId));
  appIds.DeleteTree(program);
}

int Register(lx::bus::LocalServer& server, Switch which) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::string program = self.filename().string();
  if (which == Switch::kUnregister) {
    RemoveAppIdKeys(program);
    return FAILED(server.Unregister()) ? 1 : 0;
  }
  if (ec || FAILED(server.Register(self.string()))) return 1;
  // After the class registration, which names the application ID after the class.
  return WriteAppIdKeys(program) == ERROR_SUCCESS ? 0 : 1;
}

int Serve(lx::bus::LocalServer& server) {
  CLogServerProcess process([] { lx::bus::PostQuit(); }, {});
  CLogServerProcess::Install(&process);
  int code = 1;
  if (SUCCEEDED(server.RegisterClassObjects()) && SUCCEEDED(server.ResumeClassObjects())) {
    {
      CLxProcessWrapper registration;  // the process object, kept registered with the host agent
      server.RunUntilQuit();
    }
    code = 0;
  }
  // Objects still held (a termination signal) are let go of here, their time-code reader with them.
  server.RevokeClassObjects();
  CLogServerProcess::Install(nullptr);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int code = 0;
  {
    lx::bus::LocalServer server(kLxLogFileServerClass.server,
                                {{&kLxLogFileServerClass, "LxLogFileServer Class", &CLxLogFileServer::Create}});
    const std::optional<Switch> registration = RegistrationSwitch(argc, argv);
    code = registration ? Register(server, *registration) : Serve(server);
  }
  CoUninitialize();
  return code;
}
