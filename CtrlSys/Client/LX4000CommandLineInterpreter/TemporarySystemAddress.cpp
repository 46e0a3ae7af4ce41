#include "LX4000CommandLineInterpreter/TemporarySystemAddress.h"

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"

namespace lx::cli {

namespace {

constexpr const char* kControllerValue = "Controller1IP";
constexpr const char* kPrimaryHostValue = "PrimaryHostIP";

RegistryKey ConfigKey() { return RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY); }

void PutBack(const RegistryKey& key, const char* name, const std::optional<std::string>& value) {
  if (value) {
    key.WriteString(name, *value);
  } else {
    key.DeleteValue(name);
  }
}

}  // namespace

bool TemporarySystemAddress::Set(const std::string& address) {
  std::unique_lock lock(m_lock);
  const RegistryKey key = ConfigKey();
  if (!key) return false;
  if (!m_saved) m_saved = Saved{key.ReadString(kControllerValue), key.ReadString(kPrimaryHostValue)};
  if (key.WriteString(kControllerValue, address) == ERROR_SUCCESS &&
      key.WriteString(kPrimaryHostValue, address) == ERROR_SUCCESS) {
    return true;
  }
  lock.unlock();
  Restore();
  return false;
}

void TemporarySystemAddress::Restore() {
  std::lock_guard lock(m_lock);
  if (!m_saved) return;
  const RegistryKey key = ConfigKey();
  if (!key) return;
  PutBack(key, kControllerValue, m_saved->controller);
  PutBack(key, kPrimaryHostValue, m_saved->primaryHost);
  m_saved.reset();
}

}  // namespace lx::cli
