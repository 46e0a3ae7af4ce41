#include "MasterAgent/MasterSettings.h"

#include <algorithm>
#include <sstream>
#include <optional>

#include "Frame/AgentSettings.h"
#include "Frame/StoreFile.h"
#include "Platform/Registry/RegistryKey.h"

namespace lx::snmp {

namespace {

constexpr std::size_t kShortTextLimit = 15;
constexpr std::size_t kMinPassPhrase = 8;  // the SNMP library refuses shorter ones
// The community table: shown only to readers whose answers are encrypted.
constexpr const char* kCommunityTableSubtree = ".1.3.6.1.6.3.18";

// What a community may write: the enterprise subtree, the system group, snmpEnableAuthenTraps
// and snmpSetSerialNo (the managers' turn-taking).
constexpr const char* kCommunityWriteSubtrees[] = {".1.3.6.1.4.1.32473", ".1.3.6.1.2.1.1", ".1.3.6.1.2.1.11.30",
                                                   ".1.3.6.1.6.3.1.1.6.1"};

// The access groups of the USM security names: a user of another name would be given nothing.
struct UserGroup {
  const char* user;
  const char* group;
};
constexpr UserGroup kUserGroups[] = {
    {"unsecureUser", "rcsUnsecureGroup"},       {"MD5_Admin", "rcsAdminAuthNoPrivGroup"},
    {"SHA_Admin", "rcsAdminAuthNoPrivGroup"},   {"MD5DES_Admin", "rcsAdminAuthPrivGroup"},
    {"MD5_User", "rcsUserAuthNoPrivGroup"},     {"SHA_User", "rcsUserAuthNoPrivGroup"},
    {"MD5DES_User", "rcsUserAuthPrivGroup"},
};

bool HasGroup(const std::string& user) {
  return std::any_of(std::begin(kUserGroups), std::end(kUserGroups), [&](const UserGroup& row) { return user == row.user; });
}

// A short REG_SZ value counts as absent when longer than 15 characters.
std::optional<std::string> ShortText(const RegistryKey& key, const std::string& name) {
  std::optional<std::string> text = key.ReadString(name);
  if (text && text->size() > kShortTextLimit) return std::nullopt;
  return text;
}

// A short text of the key: its value when it fits; `fallback`, written into the key, when it is
// missing; nothing when the operator wrote it too long (reported with `consequence`, and kept in
// the key as written).
std::optional<std::string> ShortTextOrDefault(const RegistryKey& key, const std::string& name, const std::string& fallback,
                                              const std::string& consequence, std::vector<std::string>& problems) {
  if (auto text = ShortText(key, name)) return text;
  if (key.ReadString(name)) {
    problems.push_back("*** " + name + " is longer than " + std::to_string(kShortTextLimit) +
                       " characters: " + consequence + " ***");
    return std::nullopt;
  }
  key.WriteString(name, fallback);
  return fallback;
}

// Safe inside a configuration line: printable, no blank, no quote, no backslash.
bool IsPlainToken(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return c > ' ' && c < 0x7F && c != '"' && c != '\\' && c != '#';
  });
}

bool IsPassPhrase(const std::string& text) {
  return text.size() >= kMinPassPhrase && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return c >= ' ' && c < 0x7F && c != '"' && c != '\\';
  });
}

std::vector<UsmUser> ReadUsers(const RegistryKey& settings) {
  const RegistryKey usersKey = settings.OpenSubKey("Users");
  if (!usersKey) return DefaultUsmUsers();
  std::vector<UsmUser> users;
  for (const std::string& name : usersKey.SubKeyNames()) {
    const RegistryKey user = usersKey.OpenSubKey(name);
    users.push_back({name, user.ReadString("Authentication").value_or("none"), user.ReadString("Privacy").value_or("none"),
                     user.ReadString("AuthPassPhrase").value_or(""), user.ReadString("PrivPassPhrase").value_or("")});
  }
  return users;
}

std::string QuotedPhrase(const std::string& phrase) { return "\"" + phrase + "\""; }

// The user-creation line for a user (without its token), or "" (with the reason) when it cannot
// be made safely.
std::string CreateUserLine(const UsmUser& user, std::string& problem) {
  if (!IsPlainToken(user.name)) {
    problem = "USM user with an unusable name left out";
    return "";
  }
  if (!HasGroup(user.name)) {
    problem = "USM user " + user.name + " left out: no access group is given to that name";
    return "";
  }
  if (user.authentication == "none") return user.name;
  if (user.authentication != "MD5" || !IsPassPhrase(user.authPassPhrase)) {
    problem = "USM user " + user.name + " left out: authentication must be MD5 with a pass phrase of 8 or more plain characters";
    return "";
  }
  std::string line = user.name + " MD5 " + QuotedPhrase(user.authPassPhrase);
  if (user.privacy == "none") return line;
  if (user.privacy != "DES" || !IsPassPhrase(user.privPassPhrase)) {
    problem = "USM user " + user.name + " left out: privacy must be DES with a pass phrase of 8 or more plain characters";
    return "";
  }
  return line + " DES " + QuotedPhrase(user.privPassPhrase);
}

}  // namespace

bool IsAdministratorsGroup(std::string_view group) {
  return group == "rcsAdminAuthNoPrivGroup" || group == "rcsAdminAuthPrivGroup";
}

std::vector<UsmUser> DefaultUsmUsers() {
  return {
      {"unsecureUser", "none", "none", "", ""},
      {"MD5_Admin", "MD5", "none", "KT7_GLorbetVestaMank", ""},
      {"MD5DES_Admin", "MD5", "DES", "KT7WQZ_GLorbetVestaMank", "KT7WQZ_GLorbetVestaSorb"},
      {"MD5_User", "MD5", "none", "KT7_GLorbetPiloMank", ""},
      {"MD5DES_User", "MD5", "DES", "KT7WQZ_GLorbetPiloMank", "KT7WQZ_GLorbetPiloSorb"},
  };
}

bool IsDottedIpv4(const std::string& text) { return ParseDottedIpv4(text).has_value(); }

MasterSettings ReadMasterSettings(std::vector<std::string>& problems) {
  MasterSettings settings;
  settings.users = DefaultUsmUsers();
  const RegistryKey key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_READ | KEY_WRITE);
  if (!key) return settings;
  if (const auto port = key.ReadDword("ListeningPort"); port && (*port & 0xFFFF) != 0) {
    settings.listeningPort = static_cast<std::uint16_t>(*port & 0xFFFF);
  }
  if (const auto port = key.ReadDword("TrapPort"); port && *port > 0 && *port <= 0xFFFF) {
    settings.trapPort = static_cast<std::uint16_t>(*port);
  }
  if (const auto address = ShortText(key, "TrapAddress")) {
    if (IsDottedIpv4(*address)) {
      settings.trapAddress = *address;
    } else {
      problems.push_back("TrapAddress is not a dotted IPv4 address; traps go to " + settings.trapAddress);
    }
  }
  // A community cut to its limit would not be the operator's, and the published default would
  // open the agent to everyone: SNMPv1 and SNMPv2c then go without it.
  settings.v2Community = ShortTextOrDefault(key, "v2Community", settings.v2Community,
                                            "requests and traps with it are not served", problems)
                             .value_or("");
  settings.trapVersion =
      ShortTextOrDefault(key, "version", settings.trapVersion, "traps are sent as SNMPv1", problems).value_or("v1");
  if (const auto community = key.ReadString("PublicCommunity")) settings.publicCommunity = *community;
  settings.authNoPrivWrite = key.ReadDword("AuthNoPrivWrite").value_or(0) != 0;
  settings.keepStoredTargets = key.ReadDword("persistence").value_or(0) == 1;
  settings.users = ReadUsers(key);
  return settings;
}

std::vector<std::string> MasterConfigLines(const MasterSettings& settings, std::vector<std::string>& problems) {
  std::vector<std::string> lines = {
      "sysDescr Quorvex Master Agent for Linux",
      "sysObjectID ." + ToText(kAgentSysObjectId),
      "sysServices 72",
  };
  // Communities: the security name is the community text.
  const std::vector<std::string> communities = UsableCommunities(settings);
  for (const std::string& community : communities) lines.push_back("com2sec " + community + " default " + community);
  for (const std::string& community : {settings.v2Community, settings.publicCommunity}) {
    if (!community.empty() && !IsPlainToken(community)) problems.push_back("a community with blanks, quotes or control characters is left out");
  }
  const auto usable = [&](const std::string& c) { return std::find(communities.begin(), communities.end(), c) != communities.end(); };
  for (const UserGroup& row : kUserGroups) lines.push_back(std::string("group ") + row.group + " usm " + row.user);
  if (usable(settings.v2Community)) {
    lines.push_back("group v1v2group v2c " + settings.v2Community);
    lines.push_back("group v1v2group v1 " + settings.v2Community);
  }
  // The second community reads only, whatever the first may write.
  if (usable(settings.publicCommunity) && settings.publicCommunity != settings.v2Community) {
    lines.push_back("group v1PublicGroup v1 " + settings.publicCommunity);
  }
  // Without authentication nobody writes; without privacy only when the setting allows it.
  // Answers without privacy travel in the clear: they leave out the community table.
  const std::string adminNoPrivWrite = settings.authNoPrivWrite ? "rcsView" : "none";
  const std::string userNoPrivWrite = settings.authNoPrivWrite ? "rcsRestrictedWriteView" : "none";
  lines.push_back("access rcsAdminAuthNoPrivGroup \"\" usm auth prefix rcsNoPrivReadView " + adminNoPrivWrite + " rcsView");
  lines.push_back("access rcsAdminAuthPrivGroup \"\" usm priv prefix rcsView rcsView rcsView");
  lines.push_back("access rcsUserAuthNoPrivGroup \"\" usm auth prefix rcsNoPrivReadView " + userNoPrivWrite + " rcsView");
  lines.push_back("access rcsUserAuthPrivGroup \"\" usm priv prefix rcsView rcsRestrictedWriteView rcsView");
  // One write view for both versions: each view's subtree is a row of a table with a row limit.
  lines.push_back("access v1v2group \"\" v2c noauth exact v2ReadView v1v2WriteView v2NotifyView");
  lines.push_back("access v1v2group \"\" v1 noauth exact v1ReadView v1v2WriteView v1NotifyView");
  lines.push_back("access v1PublicGroup \"\" v1 noauth exact v1ReadView none v1NotifyView");
  lines.push_back("access rcsUnsecureGroup \"\" usm noauth prefix rcsRestrictedView none rcsRestrictedView");
  for (const char* view : {"v1ReadView", "v1NotifyView", "v2ReadView", "v2NotifyView", "rcsView", "rcsNoPrivReadView"}) {
    lines.push_back(std::string("view ") + view + " included .1.3");
  }
  for (const char* view : {"v1ReadView", "v2ReadView", "rcsNoPrivReadView"}) {
    lines.push_back(std::string("view ") + view + " excluded " + kCommunityTableSubtree);
  }
  // A community travels in the clear: it writes the controller's own objects and the two scalars
  // of the SNMP groups managers set, never the security tables (users, access control, targets,
  // notifications, communities).
  for (const char* subtree : kCommunityWriteSubtrees) lines.push_back(std::string("view v1v2WriteView included ") + subtree);
  for (const char* subtree : {".1.3.6.1.4.1.32473", ".1.3.6.1.6.3.15.1.2.1", ".1.3.6.1.6.3.15.1.2.2.1.6",
                              ".1.3.6.1.6.3.15.1.2.2.1.7", ".1.3.6.1.6.3.15.1.2.2.1.9", ".1.3.6.1.6.3.15.1.2.2.1.10",
                              ".1.3.6.1.6.3.15.1.2.2.1.11"}) {
    lines.push_back(std::string("view rcsRestrictedWriteView included ") + subtree);
  }
  lines.push_back("view rcsRestrictedView excluded .1.3");
  lines.push_back("view rcsRestrictedView included .1.3.6.1.2.1");
  lines.push_back("view rcsRestrictedView included .1.3.6.1.4.1.32473");
  return lines;
}

std::optional<TrapDestination> TrapDestinationOf(const MasterSettings& settings, std::vector<std::string>& problems) {
  const bool v1 = settings.trapVersion == "v1";
  const std::string& community = v1 ? settings.publicCommunity : settings.v2Community;
  if (!IsPlainToken(community)) {
    problems.push_back("no trap destination: its community cannot be used");
    return std::nullopt;
  }
  return TrapDestination{v1, "udp:" + settings.trapAddress + ":" + std::to_string(settings.trapPort), community};
}

std::vector<std::string> UsableCommunities(const MasterSettings& settings) {
  std::vector<std::string> communities;
  for (const std::string& community : {settings.v2Community, settings.publicCommunity}) {
    if (IsPlainToken(community) && std::find(communities.begin(), communities.end(), community) == communities.end()) {
      communities.push_back(community);
    }
  }
  return communities;
}

std::vector<UsmUserLine> UsmUserLines(const MasterSettings& settings, std::vector<std::string>& problems) {
  std::vector<UsmUserLine> lines;
  for (const UsmUser& user : settings.users) {
    std::string problem;
    std::string line = CreateUserLine(user, problem);
    if (line.empty()) {
      problems.push_back(problem);
    } else {
      lines.push_back({user.name, std::move(line)});
    }
  }
  return lines;
}

bool DropStoredTargets(const std::string& storeFile) {
  std::string error;
  const std::optional<std::string> stored = ReadStoreFile(storeFile, error);
  if (!stored) return error.empty();  // nothing stored yet
  std::istringstream in(*stored);
  std::ostringstream kept;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("targetAddr ") || line.starts_with("targetParams ")) continue;
    kept << line << '\n';
  }
  // The store holds the users' localised keys: its owner alone reads it.
  return ReplaceStoreFile(storeFile, kept.str(), 0600, error);
}

}  // namespace lx::snmp
