// POSIX access-control lists of files and directories (libacl): read, write, and the accounts
// their entries name. The only code of the tree that touches libacl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lx::acl {

enum class Tag { Owner, User, OwningGroup, Group, Mask, Other };

// Permission bits of an entry.
inline constexpr unsigned kRead = 4, kWrite = 2, kExecute = 1;

struct Entry {
  Tag tag = Tag::Other;
  std::uint32_t id = 0;  // the uid or gid of a User or Group entry
  unsigned perms = 0;
  bool operator==(const Entry&) const = default;
};

struct FileAcl {
  bool isDirectory = false;
  std::vector<Entry> access;
  std::vector<Entry> defaults;  // directories only; empty: none
};

// The ACL of `path` (symbolic links followed); 0 or the errno.
int ReadAcl(const std::string& path, FileAcl* acl);
// Writes both lists (the defaults only for a directory), the mask of each recomputed when it
// has named entries; 0 or the errno.
int WriteAcl(const std::string& path, const FileAcl& acl);

// A user, else a group, of that name: its tag (User or Group) and id.
std::optional<Entry> LookupAccount(const std::string& name);
// The name of a user or group id, or its number when it has none.
std::string AccountName(Tag tag, std::uint32_t id);
// The owner and group of a file.
struct Ownership {
  std::uint32_t uid = 0, gid = 0;
};
std::optional<Ownership> FileOwnership(const std::string& path);

}  // namespace lx::acl
