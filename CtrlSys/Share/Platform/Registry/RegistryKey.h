// lx::RegistryKey: an open registry key with typed reads that answer std::nullopt when the value
// is missing or of another type, and typed writes that return the registry's result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Registry/Registry.h"

namespace lx {

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey();

  // Opens an existing key; the result is closed (Status() tells why) when that fails.
  static RegistryKey Open(HKEY root, const std::string& path, REGSAM access = KEY_READ);
  // Opens a key, creating it and the keys above it when missing.
  static RegistryKey Create(HKEY root, const std::string& path, REGSAM access = KEY_ALL_ACCESS);

  bool IsOpen() const { return m_key != nullptr; }
  explicit operator bool() const { return IsOpen(); }
  // The result of the open or create that made this object.
  LONG Status() const { return m_status; }
  HKEY Get() const { return m_key; }

  RegistryKey OpenSubKey(const std::string& path, REGSAM access = KEY_READ) const;
  RegistryKey CreateSubKey(const std::string& path, REGSAM access = KEY_ALL_ACCESS) const;

  std::optional<std::uint32_t> ReadDword(const std::string& name) const;
  std::optional<std::uint64_t> ReadQword(const std::string& name) const;
  // REG_SZ or REG_EXPAND_SZ (not expanded), up to its first NUL.
  std::optional<std::string> ReadString(const std::string& name) const;
  std::optional<std::vector<std::string>> ReadMultiString(const std::string& name) const;
  std::optional<std::vector<std::uint8_t>> ReadBinary(const std::string& name) const;
  // Type and bytes of any value, as stored.
  std::optional<std::pair<DWORD, std::vector<std::uint8_t>>> ReadRaw(const std::string& name) const;

  LONG WriteDword(const std::string& name, std::uint32_t value) const;
  LONG WriteQword(const std::string& name, std::uint64_t value) const;
  // type: REG_SZ or REG_EXPAND_SZ.
  LONG WriteString(const std::string& name, const std::string& value, DWORD type = REG_SZ) const;
  LONG WriteMultiString(const std::string& name, const std::vector<std::string>& values) const;
  LONG WriteBinary(const std::string& name, const std::vector<std::uint8_t>& value) const;

  LONG DeleteValue(const std::string& name) const;
  // Deletes a sub-key with everything below it.
  LONG DeleteTree(const std::string& path) const;

  std::vector<std::string> SubKeyNames() const;
  std::vector<std::string> ValueNames() const;

 private:
  RegistryKey(HKEY key, LONG status) : m_key(key), m_status(status) {}
  static RegistryKey OpenOrCreate(HKEY root, const std::string& path, REGSAM access, bool create);

  HKEY m_key = nullptr;
  LONG m_status = ERROR_INVALID_HANDLE;
};

}  // namespace lx
