// The account this process runs as. A client program runs as the user who is logged on, so this
// is also "the current user" of the per-user settings and directories.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lx {

struct UserAccount {
  std::string name;  // login name
  std::string home;  // home directory
};

// The account of the effective user id; nullopt when the account database has no entry for it.
std::optional<UserAccount> GetProcessUser();

// Makes this process (run as root) the account `name` for good, as a systemd unit's User= runs a
// program: its uid, its group and the groups the group database gives it, and HOME, USER and
// LOGNAME its own. Of root's capabilities it keeps only `keep` (<linux/capability.h> numbers),
// effective and permitted, never inheritable or ambient: a program it runs gets none of them.
// False, with the reason in *error, when any of it fails (the process may then be left part-way
// and must not go on).
bool TakeAccount(const std::string& name, const std::vector<int>& keep, std::string* error);

// The user's application-data folder: $XDG_DATA_HOME when it is an absolute path, else
// <home>/.local/share; "" when neither is known. The folder need not exist yet.
std::string GetUserAppDataDirectory();

}  // namespace lx
