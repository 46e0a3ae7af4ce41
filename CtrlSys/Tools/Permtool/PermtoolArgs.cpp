#include "PermtoolArgs.h"

#include <algorithm>
#include <cctype>

namespace lx::permtool {

namespace {

using acl::kExecute;
using acl::kRead;
using acl::kWrite;

constexpr std::size_t kMostUsers = 64;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The rights letters as POSIX bits; P (change permissions) and O (take ownership) have none and
// are refused rather than dropped.
std::optional<unsigned> RightsOf(char letter) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'R': return kRead | kExecute;
    case 'C':
    case 'F': return kRead | kWrite | kExecute;
    case 'X': return kExecute;
    case 'E': return kRead;
    case 'W':
    case 'D': return kWrite;
    case 'N': return 0u;
    default: return std::nullopt;
  }
}

struct Switch {
  const char* letter;
  const char* name;
};
const Switch kSwitches[] = {{"T", "TREE"}, {"C", "CONTINUE"}, {"E", "EDIT"}, {"X", "EDITX"}, {"Y", "YES"},
                            {"G", "GRANT"}, {"R", "REVOKE"}, {"P", "REPLACE"}, {"D", "DENY"}};

std::optional<char> SwitchLetter(const std::string& argument) {
  const std::string text = Upper(argument.substr(1));
  for (const Switch& s : kSwitches) {
    if (text == s.letter || text == s.name) return s.letter[0];
  }
  return std::nullopt;
}

std::optional<Kind> ListOf(char letter) {
  switch (letter) {
    case 'P': return Kind::Replace;
    case 'R': return Kind::Revoke;
    case 'D': return Kind::Deny;
    case 'G': return Kind::Grant;
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<Arguments> ParseArguments(const std::vector<std::string>& arguments) {
  // Absolute paths begin with "/" too: only a switch is refused as the target.
  if (arguments.empty() || arguments[0].empty() || (arguments[0][0] == '/' && SwitchLetter(arguments[0]))) {
    return std::nullopt;
  }
  Arguments args;
  args.target = arguments[0];
  std::vector<std::vector<std::string>> lists(4);  // by Kind
  std::vector<bool> started(4, false);
  std::vector<std::string>* current = nullptr;  // the list the arguments go to
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a.empty() || a[0] != '/') {
      if (!current) return std::nullopt;
      current->push_back(a);
      continue;
    }
    if (current && current->empty()) return std::nullopt;  // a list without users
    const std::optional<char> letter = SwitchLetter(a);
    if (!letter) return std::nullopt;
    current = nullptr;
    if (const std::optional<Kind> list = ListOf(*letter)) {
      if (started[static_cast<int>(*list)]) return std::nullopt;
      started[static_cast<int>(*list)] = true;
      current = &lists[static_cast<int>(*list)];
    } else if (*letter == 'T' || *letter == 'C' || *letter == 'Y') {
      bool& flag = *letter == 'T' ? args.tree : *letter == 'C' ? args.continueOnDenied : args.yes;
      if (flag) return std::nullopt;
      flag = true;
    } else {  // E or X
      if (args.mode != Mode::Display) return std::nullopt;
      args.mode = *letter == 'E' ? Mode::Edit : Mode::EditExisting;
    }
  }
  if (current && current->empty()) return std::nullopt;
  for (Kind kind : {Kind::Replace, Kind::Revoke, Kind::Deny, Kind::Grant}) {
    for (const std::string& user : lists[static_cast<int>(kind)]) args.users.push_back({kind, user});
  }
  // An edit without lists rewrites each file's ACL as it is (and reports each file).
  if (!args.users.empty() && args.mode == Mode::Display) args.mode = Mode::Replace;
  return args;
}

std::optional<Access> ParseUserAndAccess(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos || colon == 0) return std::nullopt;
  Access access;
  access.user = text.substr(0, colon);
  bool inSpec = false;
  bool sawSemicolon = false;
  for (std::size_t i = colon + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ';') {
      inSpec = true;
      sawSemicolon = true;
      access.spec = 0;
    } else if (std::toupper(static_cast<unsigned char>(c)) == 'T' && inSpec) {
      // Letters between ";" and T are dropped; at least one must follow it.
      if (i + 1 >= text.size() || !RightsOf(text[i + 1])) return std::nullopt;
      access.noInherit = true;
      access.spec = 0;
    } else if (const std::optional<unsigned> rights = RightsOf(c)) {
      (inSpec ? access.spec : access.perm) |= *rights;
    } else {
      return std::nullopt;
    }
  }
  if (!sawSemicolon) access.spec = access.perm;
  return access;
}

int CollectRequests(const Arguments& args, std::vector<Request>* requests, std::string* what) {
  if (args.users.size() > kMostUsers) return E2BIG;
  for (const UserArgument& u : args.users) {
    Request r{u.kind, {}, {}};
    *what = u.text;
    if (u.kind == Kind::Grant || u.kind == Kind::Replace) {
      const std::optional<Access> access = ParseUserAndAccess(u.text);
      if (!access) return EINVAL;
      r.access = *access;
      // Without rights for files (perm) a grant would take access away: refused; a replacement
      // becomes a deny.
      if (r.access.perm == 0) {
        if (u.kind == Kind::Grant) return EINVAL;
        r.kind = Kind::Deny;
      }
    } else {
      r.access.user = u.text;
    }
    *what = r.access.user;
    const std::optional<acl::Entry> account = acl::LookupAccount(r.access.user);
    if (!account) return ENOENT;
    r.account = *account;
    for (const Request& earlier : *requests) {
      if (earlier.account.tag == r.account.tag && earlier.account.id == r.account.id) return EINVAL;
    }
    requests->push_back(r);
  }
  return 0;
}

namespace {

bool SameAccount(const acl::Entry& e, const acl::Entry& account) { return e.tag == account.tag && e.id == account.id; }

std::vector<acl::Entry>::iterator Find(std::vector<acl::Entry>& entries, const acl::Entry& account) {
  return std::find_if(entries.begin(), entries.end(), [&](const acl::Entry& e) { return SameAccount(e, account); });
}

void Remove(std::vector<acl::Entry>& entries, const acl::Entry& account) {
  entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const acl::Entry& e) { return SameAccount(e, account); }),
                entries.end());
}

// Sets (or, with `add`, adds to) the account's entry.
void Put(std::vector<acl::Entry>& entries, const acl::Entry& account, unsigned perms, bool add) {
  auto e = Find(entries, account);
  if (e == entries.end()) {
    entries.push_back({account.tag, account.id, perms});
  } else {
    e->perms = add ? (e->perms | perms) : perms;
  }
}

bool IsBase(const acl::Entry& e) {
  return e.tag == acl::Tag::Owner || e.tag == acl::Tag::OwningGroup || e.tag == acl::Tag::Other;
}

std::vector<acl::Entry> BaseOf(const std::vector<acl::Entry>& entries) {
  std::vector<acl::Entry> base;
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(base), IsBase);
  return base;
}

}  // namespace

acl::FileAcl ApplyRequests(const acl::FileAcl& old, const std::vector<Request>& requests, Mode mode) {
  acl::FileAcl acl = old;
  if (mode == Mode::Replace) {
    acl.access = BaseOf(old.access);
    acl.defaults = BaseOf(old.defaults);
  }
  for (const Request& r : requests) {
    if (mode == Mode::EditExisting && Find(acl.access, r.account) == acl.access.end() &&
        Find(acl.defaults, r.account) == acl.defaults.end()) {
      continue;
    }
    if (r.kind == Kind::Revoke) {
      Remove(acl.access, r.account);
      Remove(acl.defaults, r.account);
      continue;
    }
    const bool deny = r.kind == Kind::Deny;
    const bool add = r.kind == Kind::Grant && mode != Mode::Replace;
    Put(acl.access, r.account, deny ? 0 : (acl.isDirectory ? r.access.spec : r.access.perm), add);
    if (!acl.isDirectory) continue;
    if (r.access.noInherit && !deny) {
      Remove(acl.defaults, r.account);
      continue;
    }
    if (acl.defaults.empty()) acl.defaults = BaseOf(acl.access);  // a default list needs its base entries
    Put(acl.defaults, r.account, deny ? 0 : r.access.perm, add);
  }
  return acl;
}

const char* UsageText() {
  return "Displays or modifies access control lists (ACLs) of files\n"
         "\n"
         "PERMTOOL filename [/T] [/E|/X] [/C] [/G user:perm;spec] [/R user [...]]\n"
         "               [/P user:perm;spec [...]] [/D user [...]] [/Y]\n"
         "   filename           Displays ACLs.\n"
         "   /T                 Changes ACLs of specified files in\n"
         "                      the current directory and all subdirectories.\n"
         "   /E                 Edit ACL instead of replacing it.\n"
         "   /X                 Same as /E except it only affects the ACEs that the \n"
         "                      specified users already own.\n"
         "   /C                 Continue on access denied errors.\n"
         "   /G user:perm;spec  Grant specified user access rights.\n"
         "                      Perm can be: R  Read\n"
         "                                   C  Change (write)\n"
         "                                   F  Full control\n"
         "                                   X  EXecute (Special access)\n"
         "                                   E  REad (Special access)\n"
         "                                   W  Write (Special access)\n"
         "                                   D  Delete (Special access)\n"
         "                      Spec can be the same as perm and will only be\n"
         "                           applied to a directory. In this case, Perm\n"
         "                           will be used for file inheritence in this\n"
         "                           directory. If not omitted: Spec=Perm. Special values\n"
         "                           for Spec only:\n"
         "                                   T  Not Specified (for file inherit, \n"
         "                                      only for dirs valid)\n"
         "                                      At least one access right has to follow!\n"
         "                                      Entries between ';' and T will be ignored!\n"
         "   /R user            Revoke specified user's access rights.\n"
         "   /P user:perm;spec  Replace specified user's access rights.\n"
         "                      for access right specification see /G option\n"
         "   /D user            Deny specified user access.\n"
         "   /Y                 Replace user's rights without verify\n"
         "\n"
         "Wildcards can be used to specify more that one file in a command.\n"
         "You can specify more than one user in a command.\n"
         "You can combine access rights.\n"
         "\n"
         "A user is a user name, else a group name. POSIX ACLs have no form for the rights P\n"
         "(change permissions) and O (take ownership): they are refused. Deny gives the user an\n"
         "entry without rights. Exit codes are errno values (EINVAL for a syntax error).\n";
}

}  // namespace lx::permtool
