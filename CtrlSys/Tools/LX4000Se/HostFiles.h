// Reading and changing the host's files under the root without a shell: the account database,
// programs run by path with an argument list, ownership.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Sys/SafeFiles.h"
#include "SetupContext.h"

namespace lx::setup {

struct PasswdEntry {
  std::string name;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::string comment;
  std::string shell;
};
// The entries of <root>/etc/passwd (none when it is missing); lines that are not entries are skipped.
std::vector<PasswdEntry> ReadPasswd(const SetupOptions& o);
inline std::vector<PasswdEntry> ReadPasswd(const SetupContext& c) { return ReadPasswd(c.options); }
struct GroupEntry {
  std::string name;
  std::uint32_t gid = 0;
  std::vector<std::string> members;
};
// The groups of <root>/etc/group; lines that are not entries are skipped.
std::vector<GroupEntry> ReadGroups(const SetupContext& c);

// Runs `program` (absolute path) with `arguments`, its output (standard output and error) into
// the log; true on exit code 0, else a failure line.
bool Run(SetupContext& c, const std::string& program, const std::vector<std::string>& arguments);

// Makes `folder` (and the folders above it) with `mode`; gives it to `owner` (and `group`, when
// one is named, else the owner's own group) when that account exists under the root and this
// process may (as root). Links another account could have planted are not followed
// (Platform/Sys/SafeFiles.h): such a link is skipped with a line, not a failure. False when the
// folder is not there as asked, after a failure line (or that line).
bool MakeFolder(SetupContext& c, const std::filesystem::path& folder, std::filesystem::perms mode,
                const std::string& owner = "", const std::string& group = "");

// Gives `path` to `owner` (an account of the root's account database) when this process runs as
// root and the account exists; else leaves it. A link is refused, never followed. False after a
// failure line.
bool GiveTo(SetupContext& c, const std::filesystem::path& path, const std::string& owner);

// The numbers of the account `owner` in the root's own account database (which may not be this
// host's), when this process may act as another account (as root) and the account exists.
std::optional<FileOwner> OwnerOf(const SetupOptions& o, const std::string& owner);

// Runs `work` in a child process of the account `owner` (its uid and group, no other groups), so
// that what `work` opens in that account's folders reaches only what the account itself may:
// nothing it planted there (a link, a second name of root's file, a journal of its own, a folder
// it made unreachable) makes root read or write elsewhere. Its lines go into the log as its own.
// Without that account, or when this process is not root (no other account's folder is then
// written with more than that account's rights), `work` runs here. The work's answer; nothing,
// after a failure line, when `work` fails or does not end within `limit` (it is then killed).
std::optional<std::string> FetchAsAccount(SetupContext& c, const std::string& owner, std::chrono::seconds limit,
                                          const std::function<std::optional<std::string>(SetupContext&)>& work);
// FetchAsAccount for work without an answer: false after a failure line.
bool RunAsAccount(SetupContext& c, const std::string& owner, std::chrono::seconds limit,
                  const std::function<bool(SetupContext&)>& work);

// The account the system's services run as.
inline constexpr const char* kServiceAccount = LX_SETUP_SERVICE_USER;
// The group whose members may upload configuration into the FTP folder.
inline constexpr const char* kUploadGroup = "ArdoUploaders";
// The TCP ports the FTP server takes passive data connections on: its settings name them and the
// firewall opens them, since the data connection of a passive transfer is a new connection.
inline constexpr int kFtpPassiveFirstPort = 40000;
inline constexpr int kFtpPassiveLastPort = 40049;

}  // namespace lx::setup
