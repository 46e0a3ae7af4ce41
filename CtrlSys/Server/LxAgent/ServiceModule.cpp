#include "Server/LxAgent/ServiceModule.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "Interfaces/LXAGENTLib.h"
#include "Platform/Com/Guid.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/EventLog.h"
#include "Server/LxAgent/AgentObjects.h"

namespace lx::agent {

namespace {

constexpr std::size_t kMaxSwitchLength = 100;
constexpr const char* kLocalServiceValue = "LocalService";
constexpr const char* kServiceParametersValue = "ServiceParameters";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<Switch> SwitchNamed(const std::string& token) {
  const std::string name = Lower(token);
  if (name == "unregserver") return Switch::kUnregServer;
  if (name == "regserver") return Switch::kRegServer;
  if (name == "service") return Switch::kService;
  return std::nullopt;
}

std::string AppIdKeyPath() { return "AppID\\" + GuidToString(kLxAgentImplClass.appId); }

lx::bus::LocalServer Registrar() { return lx::bus::LocalServer(kProgramName, AgentClasses()); }

LONG WriteAppId(bool asService) {
  const lx::RegistryKey appId = lx::RegistryKey::Create(HKEY_CLASSES_ROOT, AppIdKeyPath());
  LONG err = appId.WriteString("", kServiceName);
  if (err == ERROR_SUCCESS) {
    err = lx::RegistryKey::Create(HKEY_CLASSES_ROOT, std::string("AppID\\") + kProgramName)
              .WriteString("AppID", GuidToString(kLxAgentImplClass.appId));
  }
  appId.DeleteValue(kLocalServiceValue);
  appId.DeleteValue(kServiceParametersValue);
  if (err == ERROR_SUCCESS && asService) err = appId.WriteString(kLocalServiceValue, kServiceName);
  if (err == ERROR_SUCCESS && asService) err = appId.WriteString(kServiceParametersValue, "-Service");
  return err;
}

void RemoveAppId() {
  const lx::RegistryKey appIds = lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "AppID", KEY_ALL_ACCESS);
  if (!appIds) return;
  appIds.DeleteTree(GuidToString(kLxAgentImplClass.appId));
  appIds.DeleteTree(kProgramName);
}

}  // namespace

std::optional<Switch> FindSwitch(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // Every '-' or '/' starts a token; a token that names nothing is passed over.
    for (std::size_t at = argument.find_first_of("-/"); at != std::string::npos;
         at = argument.find_first_of("-/", at + 1)) {
      std::string token = argument.substr(at + 1, kMaxSwitchLength);
      token = token.substr(0, token.find(' '));
      if (const std::optional<Switch> found = SwitchNamed(token)) return found;
    }
  }
  return std::nullopt;
}

std::vector<lx::bus::LocalServerClass> AgentClasses() {
  return {{&kLxAgentImplClass, "LxAgentImpl Class", &lx::CreateComInstance<CLxAgentImpl>},
          {&kProcessNotifySourceImplClass, "ProcessNotifySourceImpl Class",
           &lx::CreateComInstance<CProcessNotifySourceImpl>}};
}

int ApplySwitch(Switch which, const std::string& programPath) {
  if (which == Switch::kUnregServer) {
    RemoveAppId();
    return FAILED(Registrar().Unregister()) ? 1 : 0;
  }
  if (FAILED(Registrar().Register(programPath))) return 1;
  return WriteAppId(which == Switch::kService) == ERROR_SUCCESS ? 0 : 1;
}

bool RunsAsService() {
  if (std::getenv("DBUS_STARTER_ADDRESS") != nullptr) return false;  // started by activation
  const lx::RegistryKey appId = lx::RegistryKey::Open(HKEY_CLASSES_ROOT, AppIdKeyPath());
  return appId && appId.ReadString(kLocalServiceValue).has_value();
}

void LogEvent(bool asService, const std::string& message) {
  if (asService) {
    lx::EventLog(kServiceName).Report(lx::EventType::kInformation, message);
  } else {
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
  }
}

}  // namespace lx::agent
