/*
 * Wraps the Reg* functions in an object that owns one key handle and closes it when destroyed or
 * overwritten by a move. Opening and creating meet in OpenOrCreate, which records the result for
 * Status(). Typed reads fetch type and bytes through ReadRaw and answer nullopt on a mismatch,
 * while typed writes build the stored bytes and pass them to Write. Numbers are converted byte by
 * byte, so their stored form is little-endian on any machine. A closed object makes no registry
 * call: reads give nullopt, writes and deletions ERROR_INVALID_HANDLE, and name lists come back
 * empty.
 */
#include "Platform/Registry/RegistryKey.h"

#include <utility>

namespace lx {

// Taking the handle leaves the source closed, so two destructors never close the same one. The
// source keeps its status, so after a move test IsOpen() rather than Status().
RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : m_key(std::exchange(other.m_key, nullptr)), m_status(other.m_status) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  // Without this test a self-move would close the handle and then keep it as if it were open.
  if (this != &other) {
    if (m_key) RegCloseKey(m_key);
    m_key = std::exchange(other.m_key, nullptr);
    m_status = other.m_status;
  }
  return *this;
}

RegistryKey::~RegistryKey() {
  if (m_key) RegCloseKey(m_key);
}

RegistryKey RegistryKey::OpenOrCreate(HKEY root, const std::string& path, REGSAM access, bool create) {
  HKEY key = nullptr;
  LONG status = create ? RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr)
                       : RegOpenKeyEx(root, path.c_str(), 0, access, &key);
  // A handle is kept only on success, so a failed open leaves IsOpen() false and the reason in
  // Status().
  return RegistryKey(status == ERROR_SUCCESS ? key : nullptr, status);
}

RegistryKey RegistryKey::Open(HKEY root, const std::string& path, REGSAM access) {
  return OpenOrCreate(root, path, access, false);
}

RegistryKey RegistryKey::Create(HKEY root, const std::string& path, REGSAM access) {
  return OpenOrCreate(root, path, access, true);
}

RegistryKey RegistryKey::OpenSubKey(const std::string& path, REGSAM access) const {
  return m_key ? OpenOrCreate(m_key, path, access, false) : RegistryKey(nullptr, ERROR_INVALID_HANDLE);
}

RegistryKey RegistryKey::CreateSubKey(const std::string& path, REGSAM access) const {
  return m_key ? OpenOrCreate(m_key, path, access, true) : RegistryKey(nullptr, ERROR_INVALID_HANDLE);
}

// Asks for the size first, then reads into a buffer of that size. Missing values, a closed key and
// failed calls all give nullopt.
std::optional<std::pair<DWORD, std::vector<std::uint8_t>>> RegistryKey::ReadRaw(const std::string& name) const {
  if (!m_key) return std::nullopt;
  // The value may grow between asking its size and reading it (another process writes).
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(m_key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::vector<std::uint8_t> data(size);
    LONG err = RegQueryValueEx(m_key, name.c_str(), nullptr, &type, data.data(), &size);
    // The value outgrew the buffer, so the next turn asks for its size again; after eight such
    // turns the read gives up.
    if (err == ERROR_MORE_DATA) continue;
    if (err != ERROR_SUCCESS) return std::nullopt;
    // The value may also have shrunk in between. The second call refreshed both type and size, so
    // the pair returned describes one state of the value.
    data.resize(size);
    return std::make_pair(type, std::move(data));
  }
  return std::nullopt;
}

namespace {

template <class T>
std::optional<T> LittleEndian(const std::optional<std::pair<DWORD, std::vector<std::uint8_t>>>& raw, DWORD type) {
  // The width must match exactly: a REG_DWORD stored with two bytes gives nullopt instead of being
  // padded.
  if (!raw || raw->first != type || raw->second.size() != sizeof(T)) return std::nullopt;
  T v = 0;
  // Bytes 0A 01 00 00 give 0x0A + (0x01 << 8) = 266. The cast comes before the shift because a
  // 64-bit value shifts by up to 56 bits.
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(raw->second[i]) << (8 * i);
  return v;
}

// The inverse of LittleEndian: 266 as a 32-bit value becomes 0A 01 00 00.
template <class T>
std::vector<BYTE> LittleEndianBytes(T v) {
  std::vector<BYTE> out;
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
  return out;
}

}  // namespace

std::optional<std::uint32_t> RegistryKey::ReadDword(const std::string& name) const {
  return LittleEndian<std::uint32_t>(ReadRaw(name), REG_DWORD);
}

std::optional<std::uint64_t> RegistryKey::ReadQword(const std::string& name) const {
  return LittleEndian<std::uint64_t>(ReadRaw(name), REG_QWORD);
}

std::optional<std::string> RegistryKey::ReadString(const std::string& name) const {
  auto raw = ReadRaw(name);
  if (!raw || (raw->first != REG_SZ && raw->first != REG_EXPAND_SZ)) return std::nullopt;
  std::string text(raw->second.begin(), raw->second.end());
  // Text stored without a NUL is returned whole, since find then gives npos and substr takes
  // everything.
  return text.substr(0, text.find('\0'));
}

// Splits at each NUL: the bytes 61 00 62 00 00 give "a" and "b", and the last NUL, met with
// nothing collected, ends the list.
std::optional<std::vector<std::string>> RegistryKey::ReadMultiString(const std::string& name) const {
  auto raw = ReadRaw(name);
  if (!raw || raw->first != REG_MULTI_SZ) return std::nullopt;
  std::vector<std::string> out;
  std::string current;
  for (std::uint8_t c : raw->second) {
    if (c != 0) {
      current += static_cast<char>(c);
    } else if (current.empty()) {
      break;  // the empty string that ends the list
    } else {
      out.push_back(std::exchange(current, {}));
    }
  }
  // Keeps a last entry that was stored without its terminating NUL.
  if (!current.empty()) out.push_back(current);
  return out;
}

std::optional<std::vector<std::uint8_t>> RegistryKey::ReadBinary(const std::string& name) const {
  auto raw = ReadRaw(name);
  if (!raw || raw->first != REG_BINARY) return std::nullopt;
  return std::move(raw->second);
}

namespace {
LONG Write(HKEY key, const std::string& name, DWORD type, const std::vector<BYTE>& data) {
  if (!key) return ERROR_INVALID_HANDLE;
  return RegSetValueEx(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
}
}  // namespace

LONG RegistryKey::WriteDword(const std::string& name, std::uint32_t value) const {
  return Write(m_key, name, REG_DWORD, LittleEndianBytes(value));
}

LONG RegistryKey::WriteQword(const std::string& name, std::uint64_t value) const {
  return Write(m_key, name, REG_QWORD, LittleEndianBytes(value));
}

LONG RegistryKey::WriteString(const std::string& name, const std::string& value, DWORD type) const {
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> data(value.begin(), value.end());
  // The terminator is part of the stored data, so it has to be counted in the size given to
  // RegSetValueEx.
  data.push_back(0);
  return Write(m_key, name, type, data);
}

LONG RegistryKey::WriteMultiString(const std::string& name, const std::vector<std::string>& values) const {
  std::vector<BYTE> data;
  for (const auto& v : values) {
    // An empty or NUL-holding entry would end the list early when read back.
    if (v.empty() || v.find('\0') != std::string::npos) return ERROR_INVALID_PARAMETER;
    data.insert(data.end(), v.begin(), v.end());
    data.push_back(0);
  }
  // Ends the list. With no values this is the only byte, which ReadMultiString reads back as an
  // empty list.
  data.push_back(0);
  return Write(m_key, name, REG_MULTI_SZ, data);
}

LONG RegistryKey::WriteBinary(const std::string& name, const std::vector<std::uint8_t>& value) const {
  return Write(m_key, name, REG_BINARY, value);
}

LONG RegistryKey::DeleteValue(const std::string& name) const {
  return m_key ? RegDeleteValue(m_key, name.c_str()) : ERROR_INVALID_HANDLE;
}

LONG RegistryKey::DeleteTree(const std::string& path) const {
  return m_key ? RegDeleteTree(m_key, path.c_str()) : ERROR_INVALID_HANDLE;
}

namespace {
// Lists names with an enumeration function, growing the buffer for long names.
template <class Enum>
std::vector<std::string> EnumNames(HKEY key, Enum enumerate) {
  std::vector<std::string> out;
  std::vector<char> name(256);
  for (DWORD i = 0; key;) {
    // Set anew on each turn, because the call replaces the buffer size with the length of the
    // name.
    auto size = static_cast<DWORD>(name.size());
    LONG err = enumerate(key, i, name.data(), &size);
    if (err == ERROR_MORE_DATA) {
      // The index stays the same, so the name that did not fit is asked for again with 512
      // characters, then 1024 and so on.
      name.resize(name.size() * 2);
      continue;
    }
    if (err != ERROR_SUCCESS) break;
    out.emplace_back(name.data(), size);
    ++i;
  }
  return out;
}
}  // namespace

std::vector<std::string> RegistryKey::SubKeyNames() const {
  return EnumNames(m_key, [](HKEY k, DWORD i, char* name, DWORD* size) {
    return RegEnumKeyEx(k, i, name, size, nullptr, nullptr, nullptr, nullptr);
  });
}

std::vector<std::string> RegistryKey::ValueNames() const {
  // No data buffer is passed, so ERROR_MORE_DATA can only concern the name, which is what
  // EnumNames assumes when it grows its buffer.
  return EnumNames(m_key, [](HKEY k, DWORD i, char* name, DWORD* size) {
    return RegEnumValue(k, i, name, size, nullptr, nullptr, nullptr, nullptr);
  });
}

}  // namespace lx
