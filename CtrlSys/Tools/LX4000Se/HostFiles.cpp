#include "HostFiles.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/UserAccount.h"
#include "Platform/Sys/SafeFiles.h"

namespace lx::setup {

namespace {
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ':');) fields.push_back(f);
  if (!line.empty() && line.back() == ':') fields.emplace_back();
  return fields;
}

std::optional<std::uint32_t> Number(const std::string& text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned long long n = std::stoull(text);
  if (n > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}
}  // namespace

std::vector<PasswdEntry> ReadPasswd(const SetupContext& c) {
  std::vector<PasswdEntry> entries;
  std::ifstream in(c.Host("/etc/passwd"));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 7) continue;
    const auto uid = Number(f[2]);
    const auto gid = Number(f[3]);
    if (!uid || !gid) continue;
    entries.push_back({f[0], *uid, *gid, f[4], f[6]});
  }
  return entries;
}

std::vector<GroupEntry> ReadGroups(const SetupContext& c) {
  std::vector<GroupEntry> groups;
  std::ifstream in(c.Host("/etc/group"));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = Fields(line);
    const auto gid = f.size() == 4 ? Number(f[2]) : std::nullopt;
    if (!gid) continue;
    GroupEntry group{f[0], *gid, {}};
    std::stringstream list(f[3]);
    for (std::string m; std::getline(list, m, ',');) {
      if (!m.empty()) group.members.push_back(m);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

bool Run(SetupContext& c, const std::string& program, const std::vector<std::string>& arguments) {
  std::string error;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::optional<ProgramOutput> out = RunProgramForOutput(program, argv, &error, true);
  std::string line = program;
  for (const std::string& a : arguments) line += " " + a;
  // What the program said goes into the install log too, a line of the log for each of its lines.
  std::stringstream said(out ? out->output : std::string());
  for (std::string l; std::getline(said, l);) c.log.Print("    " + l);
  if (out && !out->exit.bySignal && out->exit.code == 0) return true;
  if (!out) {
    c.log.Failure(line + " could not be started: " + error);
  } else {
    c.log.Failure(line + (out->exit.bySignal ? " ended by signal " : " ended with exit code ") +
                  std::to_string(out->exit.code));
  }
  return false;
}

namespace {
// The owner's numbers in the root's own account database (which may not be this host's), when
// this process may give files away (as root) and the account exists.
std::optional<FileOwner> OwnerOf(const SetupContext& c, const std::string& owner) {
  const std::optional<UserAccount> self = GetProcessUser();
  if (owner.empty() || !self || self->name != "root") return std::nullopt;
  for (const PasswdEntry& e : ReadPasswd(c)) {
    if (e.name == owner) return FileOwner{e.uid, e.gid};
  }
  return std::nullopt;
}
}  // namespace

bool MakeFolder(SetupContext& c, const std::filesystem::path& folder, std::filesystem::perms mode,
                const std::string& owner, const std::string& group) {
  std::optional<FileOwner> to = OwnerOf(c, owner);
  if (to && !group.empty()) {
    const std::vector<GroupEntry> groups = ReadGroups(c);
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const GroupEntry& g) { return g.name == group; });
    if (found == groups.end()) {
      c.log.Failure("Unable to create " + folder.string() + ": there is no group " + group);
      return false;
    }
    to->gid = found->gid;
  }
  std::string error;
  if (!MakeFolderSafely(folder, static_cast<mode_t>(mode), to, &error)) {
    c.log.Failure("Unable to create " + folder.string() + ": " + error);
    return false;
  }
  return true;
}

bool GiveTo(SetupContext& c, const std::filesystem::path& path, const std::string& owner) {
  const std::optional<FileOwner> to = OwnerOf(c, owner);
  std::string error;
  if (to && !ChownSafely(path, *to, &error)) {
    c.log.Failure("Cannot give " + path.string() + " to " + owner + ": " + error);
    return false;
  }
  return true;
}

}  // namespace lx::setup
