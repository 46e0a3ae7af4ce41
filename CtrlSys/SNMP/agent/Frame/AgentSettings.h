// Settings every SNMP agent of this host reads, under HKEY_LOCAL_MACHINE of the registry
// (README.md lists them), and the folder where an agent keeps what it stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lx::snmp {

inline constexpr const char* kSettingsKey = "SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config";
inline constexpr std::uint16_t kDefaultAgentXPort = 705;

std::optional<std::uint32_t> ReadDwordSetting(const std::string& name);
std::optional<std::string> ReadStringSetting(const std::string& name);
std::uint16_t ReadPortSetting(const std::string& name, std::uint16_t fallback);

// Where the master listens for subagents and the subagents connect: TCP on 127.0.0.1, port
// `AgentXPort` (705); `AgentXAddress` opens the master to another local address.
std::string AgentXListenSpec();
std::string AgentXConnectSpec();

// The agents' store: `ConfigFolder` when set, else the folder "config" beside the folder of the
// running program (<program folder>/../config/). Created when missing; ends in '/'. Empty when
// no folder can be made.
std::string StoreFolder();
// The same rule for a given program path (no folder is created): "" when the path has no parent.
std::string StoreFolderOf(const std::string& programPath);

// A dotted IPv4 address ("10.1.1.10"), first octet most significant; nothing for any other text.
std::optional<std::uint32_t> ParseDottedIpv4(std::string_view text);

}  // namespace lx::snmp
