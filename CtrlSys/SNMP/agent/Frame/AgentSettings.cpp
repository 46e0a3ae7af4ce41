/*
 * Reads the agents' settings from the registry and works out from them the store folder and,
 * inside it, the AgentX socket's path. A missing key or value comes back as nullopt or the
 * caller's fallback. An empty store folder means there is none, and it carries through:
 * AgentXSocket then answers "" and PrepareAgentXFolder fails with a reason.
 */
#include "Frame/AgentSettings.h"

#include <sys/un.h>

#include <charconv>
#include <filesystem>
#include <system_error>

#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/SafeFiles.h"

namespace lx::snmp {

namespace {

constexpr const char* kAgentXFolder = "agentx";

// The socket's folder, the same whatever folder the program runs in.
std::filesystem::path AgentXFolder(const std::string& storeFolder) {
  std::error_code error;
  return std::filesystem::absolute(storeFolder, error) / kAgentXFolder;
}

RegistryKey OpenSettings() { return RegistryKey::Open(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_READ); }

}  // namespace

std::optional<std::uint32_t> ReadDwordSetting(const std::string& name) {
  const RegistryKey key = OpenSettings();
  if (!key) return std::nullopt;
  return key.ReadDword(name);
}

std::optional<std::string> ReadStringSetting(const std::string& name) {
  const RegistryKey key = OpenSettings();
  if (!key) return std::nullopt;
  return key.ReadString(name);
}

std::uint16_t ReadPortSetting(const std::string& name, std::uint16_t fallback) {
  const std::optional<std::uint32_t> value = ReadDwordSetting(name);
  // Tested at 32 bits, before the cast: 65697 would otherwise narrow to port 161.
  if (!value || *value == 0 || *value > 0xFFFF) return fallback;
  return static_cast<std::uint16_t>(*value);
}

std::string AgentXSocket(const std::string& storeFolder) {
  return storeFolder.empty() ? "" : (AgentXFolder(storeFolder) / "master").string();
}

bool PrepareAgentXFolder(const std::string& storeFolder, std::string& error) {
  const std::string socket = AgentXSocket(storeFolder);
  if (socket.empty()) {
    error = "no store folder for the AgentX socket";
    return false;
  }
  // Equal is already too long, since sun_path must also hold the closing zero: with 108 bytes, as
  // on Linux, 107 characters fit.
  if (socket.size() >= sizeof(sockaddr_un::sun_path)) {
    error = "the AgentX socket's path " + socket + " is too long for a Unix socket";
    return false;
  }
  const std::filesystem::path folder = AgentXFolder(storeFolder);
  // The second call runs only when the first succeeds, so a folder refused there does not get its
  // mode changed.
  return OpenOwnFolderSafely(folder, true, &error) && MakeFolderSafely(folder, 0700, std::nullopt, &error);
}

std::string StoreFolderOf(const std::string& programPath) {
  const std::filesystem::path program(programPath);
  const std::filesystem::path folder = program.parent_path();
  // "/opt/agent/bin/prog" gives "/opt/agent/config/". "prog" and "bin/prog" lack a parent to go up
  // to, and the root folder of "/prog" is its own parent, so these give "".
  if (folder.empty() || !folder.has_parent_path() || folder == folder.parent_path()) return "";
  return (folder.parent_path() / "config").string() + "/";
}

std::optional<std::uint32_t> ParseDottedIpv4(std::string_view text) {
  std::uint32_t address = 0;
  int parts = 0;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (parts < 4) {
    unsigned value = 0;
    const auto [next, error] = std::from_chars(at, end, value);
    // from_chars takes no sign or blank for an unsigned value; the length test refuses "0010",
    // while "010" is read as decimal 10.
    if (error != std::errc() || next - at > 3 || value > 255) return std::nullopt;
    address = address << 8 | value;
    ++parts;
    at = next;
    // The end is tested before the character is read, as a string_view need not end in a zero; the
    // step also moves past the dot.
    if (parts < 4 && (at == end || *at++ != '.')) return std::nullopt;
  }
  if (at != end) return std::nullopt;
  return address;
}

std::string StoreFolder() {
  std::string folder = ReadStringSetting("ConfigFolder").value_or("");
  if (folder.empty()) {
    folder = StoreFolderOf(CurrentProgramPath());
  } else if (folder.back() != '/') {
    folder += '/';
  }
  if (folder.empty()) return "";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories answers false for a folder that already exists too, so the folder itself is
  // asked.
  return std::filesystem::is_directory(folder) ? folder : "";
}

}  // namespace lx::snmp
