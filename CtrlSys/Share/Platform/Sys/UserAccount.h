// The account this process runs as. A client program runs as the user who is logged on, so this
// is also "the current user" of the per-user settings and directories.
#pragma once

#include <optional>
#include <string>

namespace lx {

struct UserAccount {
  std::string name;  // login name
  std::string home;  // home directory
};

// The account of the effective user id; nullopt when the account database has no entry for it.
std::optional<UserAccount> GetProcessUser();

// The user's application-data folder: $XDG_DATA_HOME when it is an absolute path, else
// <home>/.local/share; "" when neither is known. The folder need not exist yet.
std::string GetUserAppDataDirectory();

}  // namespace lx
