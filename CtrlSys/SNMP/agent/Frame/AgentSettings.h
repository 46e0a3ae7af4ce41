// Settings every SNMP agent of this host reads, under HKEY_LOCAL_MACHINE of the registry
// (README.md lists them), and the folder where an agent keeps what it stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lx::snmp {

inline constexpr const char* kSettingsKey = "SOFTWARE\\Quorvex\\SNMPProxyAgent\\Config";

std::optional<std::uint32_t> ReadDwordSetting(const std::string& name);
std::optional<std::string> ReadStringSetting(const std::string& name);
std::uint16_t ReadPortSetting(const std::string& name, std::uint16_t fallback);

// Where the master takes its subagents' AgentX connections and the subagents connect: the Unix
// socket "master" in the folder "agentx" of the store folder ("" without a store). AgentX carries
// no login: whoever reaches the socket registers subtrees and sends notifications as this agent,
// so only the agents' own account (and root) may enter that folder.
std::string AgentXSocket(const std::string& storeFolder);
// The master's side: the socket's folder made (mode 0700) when missing, an existing one of this
// account's given that mode; false, with the reason, when there is no store, the socket's path is
// too long for a Unix socket, or the folder is another account's, others may write in it, or it
// cannot be made so.
bool PrepareAgentXFolder(const std::string& storeFolder, std::string& error);

// The agents' store: `ConfigFolder` when set, else the folder "config" beside the folder of the
// running program (<program folder>/../config/). Created when missing; ends in '/'. Empty when
// no folder can be made.
std::string StoreFolder();
// The same rule for a given program path (no folder is created): "" when the path has no parent.
std::string StoreFolderOf(const std::string& programPath);

// A dotted IPv4 address ("10.1.1.10"), first octet most significant; nothing for any other text.
std::optional<std::uint32_t> ParseDottedIpv4(std::string_view text);

}  // namespace lx::snmp
