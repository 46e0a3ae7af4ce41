// Permtool's command line and the requests it makes of each file's ACL.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Acl/PosixAcl.h"

namespace lx::permtool {

enum class Mode { Display, Replace, Edit, EditExisting };
enum class Kind { Replace, Revoke, Deny, Grant };

// One user of a list: "user:perm;spec" for /G and /P, a plain name for /R and /D.
struct UserArgument {
  Kind kind;
  std::string text;
};

struct Arguments {
  std::string target;
  Mode mode = Mode::Display;
  bool tree = false, continueOnDenied = false, yes = false;
  std::vector<UserArgument> users;  // lists P, R, D, G in that order, users in command-line order
};

// argv[1..]; nullopt for a syntax error (the usage text follows).
std::optional<Arguments> ParseArguments(const std::vector<std::string>& arguments);

// "user:perm;spec" parsed. perm applies to a file and to what a directory's new files inherit,
// spec to the directory itself; T (after ";") means nothing inherits.
struct Access {
  std::string user;
  unsigned perm = 0;
  unsigned spec = 0;
  bool noInherit = false;
};
// nullopt when the text is not one (or asks for rights POSIX ACLs cannot express: P, O).
std::optional<Access> ParseUserAndAccess(const std::string& text);

// One request, the account resolved.
struct Request {
  Kind kind;
  acl::Entry account;  // tag User or Group, id
  Access access;
};
// Each user's request: 0 or the errno (EINVAL for a bad text, a /G without rights for files or an account
// named twice; E2BIG past 64 users; ENOENT for a name that is no account) with the name in *what.
int CollectRequests(const Arguments& args, std::vector<Request>* requests, std::string* what);

// The ACL after the requests in `mode`.
acl::FileAcl ApplyRequests(const acl::FileAcl& old, const std::vector<Request>& requests, Mode mode);

// The usage text.
const char* UsageText();

}  // namespace lx::permtool
