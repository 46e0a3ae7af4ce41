// The agent protocol's registry requests: read, write and delete below the system's own key
// HKLM\SOFTWARE\Quorvex, never above it and never the key itself.
#include <optional>

#include "Platform/Registry/RegistryKey.h"
#include "Server/LxAgent/AgentProtocol.h"
#include "Server/LxAgent/LxapDocument.h"

namespace lx::agent {

namespace {

constexpr const char* kAgentRoot = "SOFTWARE\\Quorvex";

// The parts of a key path ("\"-separated, empty parts dropped); nullopt when a part would leave
// the key it names ("." or "..") or the path names no key below the root.
std::optional<std::string> RelativeKeyPath(const std::string& path) {
  std::string joined;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('\\', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") return std::nullopt;
    if (!part.empty()) joined += (joined.empty() ? "" : "\\") + part;
    start = end + 1;
  }
  if (joined.empty()) return std::nullopt;
  return joined;
}

// Opens, creating what is missing, the key below the root.
lx::RegistryKey OpenAgentKey(const std::string& path) {
  const std::optional<std::string> relative = RelativeKeyPath(path);
  if (!relative) return {};
  return lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, std::string(kAgentRoot) + "\\" + *relative, KEY_ALL_ACCESS);
}

std::string ValueText(const lx::RegistryKey& key, const std::string& name) {
  const auto raw = key.ReadRaw(name);
  if (!raw) return {};
  if (raw->first == REG_SZ) return key.ReadString(name).value_or("");
  if (raw->first == REG_DWORD) return std::to_string(key.ReadDword(name).value_or(0));
  return {};
}

}  // namespace

void AgentProtocol::OnReadReg(const CXmlParseNode& element, const RequestContext& from) {
  if (!MayChangeHost(from)) return;
  const std::string path = lxap::ChildText(element, "NAME");
  lxap::Document reply("LXAP_REGREADRSP");
  reply.Add("NAME", path);
  if (const lx::RegistryKey key = OpenAgentKey(path)) {
    for (const std::string& name : key.ValueNames()) {
      const std::vector<std::pair<std::string, std::string>> value{{"NAME", name}, {"VALUE", ValueText(key, name)}};
      if (!reply.FitsWith("REG_VALUE", value)) break;  // the rest would not fit one datagram
      reply.AddGroup("REG_VALUE", value);
    }
  }
  Reply(reply.Text(), from);
}

void AgentProtocol::OnWriteReg(const CXmlParseNode& element, const RequestContext& from) {
  if (!MayChangeHost(from)) return;
  const std::string path = lxap::ChildText(element, "NAME");
  const lx::RegistryKey key = OpenAgentKey(path);
  if (!key) return SendNack("Unable to open key " + path, from);
  for (const CXmlParseNode* value : lxap::Children(element, "REG_VALUE")) {
    const std::string name = lxap::ChildText(*value, "NAME");
    const std::string text = lxap::ChildText(*value, "VALUE");
    const std::string format = lxap::ChildText(*value, "DATA_FORMAT");
    LONG result = ERROR_SUCCESS;
    if (format == "NUMBER") {
      result = key.WriteDword(name, static_cast<std::uint32_t>(lxap::ReadInteger(text)));
    } else if (format == "STRING") {
      result = key.WriteString(name, text);
    } else if (format == "SUBKEY") {
      const std::optional<std::string> subkey = RelativeKeyPath(name);
      if (!subkey || !key.CreateSubKey(*subkey)) return SendNack("Unable to create key " + name, from);
    }
    if (result != ERROR_SUCCESS) return SendNack("Unable to write value " + name, from);
  }
  SendAck(from);
}

void AgentProtocol::OnDeleteReg(const CXmlParseNode& element, const RequestContext& from) {
  if (!MayChangeHost(from)) return;
  const std::string path = lxap::ChildText(element, "NAME", 1);
  const std::string name = lxap::ChildText(element, "NAME", 2);
  const lx::RegistryKey key = OpenAgentKey(path);
  if (!key) return SendNack("Unable to open key " + path, from);
  // Without a subkey there is nothing to delete: the key itself stays.
  const std::optional<std::string> subkey = RelativeKeyPath(name);
  if (!subkey) return SendNack("Unable to delete key " + name, from);
  const LONG result = key.DeleteTree(*subkey);
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) return SendNack("Unable to delete key " + name, from);
  SendAck(from);
}

}  // namespace lx::agent
