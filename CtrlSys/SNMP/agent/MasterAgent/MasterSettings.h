// The master agent's settings (README.md lists them with their defaults) and the SNMP library
// configuration they make: listening port, trap destination, communities, USM users and the
// access matrix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Frame/MibValue.h"

namespace lx::snmp {

// The agent's sysObjectID, also the enterprise its own notifications name.
inline const Oid kAgentSysObjectId{1, 3, 6, 1, 4, 1, 32473};

struct UsmUser {
  std::string name;
  std::string authentication;  // "none" or "MD5"
  std::string privacy;         // "none" or "DES"
  std::string authPassPhrase, privPassPhrase;
};

struct MasterSettings {
  std::uint16_t listeningPort = 7700;
  std::string trapAddress = "127.0.0.1";
  std::uint16_t trapPort = 162;
  std::string v2Community = "tarnwig";
  std::string publicCommunity = "grovak";
  std::string trapVersion = "v1";  // exactly "v1": SNMPv1 traps; anything else SNMPv2c
  // Whether the authenticated groups without privacy may write (off: only authPriv writes).
  bool authNoPrivWrite = false;
  // `persistence` 1: target rows created over SNMP are kept across restarts; else dropped at start.
  bool keepStoredTargets = false;
  std::vector<UsmUser> users;
};

std::vector<UsmUser> DefaultUsmUsers();

// Reads the settings key; writes `v2Community` and `version` back when the key exists without
// them. Values that cannot be used are reported in `problems` and replaced by their defaults.
MasterSettings ReadMasterSettings(std::vector<std::string>& problems);

// The library's configuration lines for these settings (not the users: UsmUserLines, nor the
// trap destination: TrapDestinationOf); a
// community that cannot be written safely into a line is left out and reported in `problems`.
std::vector<std::string> MasterConfigLines(const MasterSettings& settings, std::vector<std::string>& problems);

// Where the notifications go: SNMPv1 traps with `PublicCommunity` when `version` is "v1", else
// SNMPv2c traps with `v2Community`; nothing (reported in `problems`) when that community cannot
// be used.
struct TrapDestination {
  bool v1 = true;
  std::string transport;  // "udp:<address>:<port>"
  std::string community;
};
std::optional<TrapDestination> TrapDestinationOf(const MasterSettings& settings, std::vector<std::string>& problems);

// The communities of the settings that can be used, each once (`v2Community` first).
std::vector<std::string> UsableCommunities(const MasterSettings& settings);

struct UsmUserLine {
  std::string name;
  std::string line;  // the library's user-creation line, without its "createUser" token
};
// One line per usable user of the settings, in their order; a user that cannot be written
// safely into a line is left out and reported in `problems`.
std::vector<UsmUserLine> UsmUserLines(const MasterSettings& settings, std::vector<std::string>& problems);

bool IsDottedIpv4(const std::string& text);

// Whether the access group is one of the administrators' (who write every object).
bool IsAdministratorsGroup(std::string_view group);

// Removes the stored target rows (address and parameters) from the library's store file of the
// master, keeping every other line. False when the file exists but cannot be read or rewritten.
bool DropStoredTargets(const std::string& storeFile);

}  // namespace lx::snmp
