/*
 * Reads the passwd and group files under the root line by line, and uses those entries to decide
 * which uid and gid folders, files and child processes are given. OwnerOf is the gate for this: it
 * yields numbers only when this process runs as root and the account is listed, and MakeFolder,
 * GiveTo and FetchAsAccount all ask it first. Without an answer they still do their work, but
 * leave ownership alone or run the work in this process. Failures are reported through the
 * context's log, whose failure count FetchAsAccount also compares.
 */
#include "HostFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Platform/Sys/AccountChild.h"
#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/UserAccount.h"
#include "Platform/Sys/SafeFiles.h"

namespace lx::setup {

namespace {
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ':');) fields.push_back(f);
  // std::getline yields no last field after a closing ':', so it is added here. "ops:x:50:" gives
  // four fields, the last one empty; without this a group with no members would have three and
  // ReadGroups would skip it.
  if (!line.empty() && line.back() == ':') fields.emplace_back();
  return fields;
}

std::optional<std::uint32_t> Number(const std::string& text) {
  // The digit check refuses signs and blanks, which std::stoull would accept, and ten digits at
  // most cannot overflow it. 4294967295 passes; 4294967296 has ten digits too and is stopped by
  // the range check below.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned long long n = std::stoull(text);
  if (n > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}
}  // namespace

std::vector<PasswdEntry> ReadPasswd(const SetupOptions& o) {
  std::vector<PasswdEntry> entries;
  std::ifstream in((o.root / "etc/passwd").lexically_normal());
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 7) continue;
    const auto uid = Number(f[2]);
    const auto gid = Number(f[3]);
    // An entry whose uid or gid is not a plain 32-bit number is dropped whole, so no account ever
    // falls back to the default 0, which is root's.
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
    // The field count is tested before f[2] is read, so a short line never indexes past the end.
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
  // The program's path is also its argv[0]; the caller's arguments follow it.
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::optional<ProgramOutput> out = RunProgramForOutput(program, argv, &error, true);
  std::string line = program;
  for (const std::string& a : arguments) line += " " + a;
  // What the program said goes into the install log too, a line of the log for each of its lines.
  std::stringstream said(out ? out->output : std::string());
  for (std::string l; std::getline(said, l);) c.log.Print("    " + l);
  // After a signal exit.code holds the signal's number, so bySignal has to be looked at along with
  // the code.
  if (out && !out->exit.bySignal && out->exit.code == 0) return true;
  if (!out) {
    c.log.Failure(line + " could not be started: " + error);
  } else {
    c.log.Failure(line + (out->exit.bySignal ? " ended by signal " : " ended with exit code ") +
                  std::to_string(out->exit.code));
  }
  return false;
}

std::optional<FileOwner> OwnerOf(const SetupOptions& o, const std::string& owner) {
  const std::optional<UserAccount> self = GetProcessUser();
  if (owner.empty() || !self || self->name != "root") return std::nullopt;
  for (const PasswdEntry& e : ReadPasswd(o)) {
    if (e.name == owner) return FileOwner{e.uid, e.gid};
  }
  return std::nullopt;
}

bool MakeFolder(SetupContext& c, const std::filesystem::path& folder, std::filesystem::perms mode,
                const std::string& owner, const std::string& group) {
  std::optional<FileOwner> to = OwnerOf(c.options, owner);
  // The group is looked up only when there is an owner to set. An unknown group then fails before
  // anything is created, so no folder is left with the wrong group.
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
  int code = 0;
  if (!MakeFolderSafely(folder, static_cast<mode_t>(mode), to, &error, &code)) {
    if (code == kRefusedCode) {
      // A link in a folder of another account's is that account's doing: refused, and the rest
      // of the run goes on (a removal or an upgrade is not held up by it).
      c.log.Print(folder.string() + " is skipped: " + error);
    } else {
      c.log.Failure("Unable to create " + folder.string() + ": " + error);
    }
    return false;
  }
  return true;
}

bool GiveTo(SetupContext& c, const std::filesystem::path& path, const std::string& owner) {
  const std::optional<FileOwner> to = OwnerOf(c.options, owner);
  std::string error;
  // With no owner numbers, nothing is changed and the result is still true.
  if (to && !ChownSafely(path, *to, &error)) {
    c.log.Failure("Cannot give " + path.string() + " to " + owner + ": " + error);
    return false;
  }
  return true;
}

std::optional<std::string> FetchAsAccount(SetupContext& c, const std::string& owner, std::chrono::seconds limit,
                                          const std::function<std::optional<std::string>(SetupContext&)>& work) {
  const std::optional<FileOwner> account = OwnerOf(c.options, owner);
  if (!account) return work(c);
  const std::string failure = std::string(kFailureTag) + " - ";
  // Remembered so that the end of this function can tell whether the child's own lines already
  // reported a failure.
  const int failuresBefore = c.log.Failures();
  const AccountWorkEnd end = RunAsAccountChild(
      *account, limit,
      [&]() -> std::optional<std::string> {
        SetupLog log{std::filesystem::path()};
        SetupContext own{c.options, log};
        std::optional<std::string> text = work(own);
        // A failure logged by the work voids its answer, even when it returned a text.
        if (log.Failures() > 0) return std::nullopt;
        return text;
      },
      [&](const std::string& line) {
        // The child's lines arrive as plain text. One that starts with the failure tag is logged
        // again as a failure without that tag, so it counts in this process's log too.
        if (line.rfind(failure, 0) == 0) {
          c.log.Failure(line.substr(failure.size()));
        } else {
          c.log.Print(line);
        }
      });
  if (end.how == AccountWorkEnd::How::Succeeded) return end.answer;
  if (end.how == AccountWorkEnd::How::TimedOut) {
    c.log.Failure("The work done as " + owner + " did not end within " + std::to_string(limit.count()) +
                  " s: it is stopped (a FIFO or a lock of that account's may hold it)");
  } else if (end.how == AccountWorkEnd::How::NotStarted) {
    c.log.Failure("Cannot start a process as " + owner + ": " + end.error);
  } else if (c.log.Failures() == failuresBefore) {
    c.log.Failure("The work done as " + owner + " failed: " + end.error);
  }
  return std::nullopt;
}

bool RunAsAccount(SetupContext& c, const std::string& owner, std::chrono::seconds limit,
                  const std::function<bool(SetupContext&)>& work) {
  return FetchAsAccount(c, owner, limit, [&](SetupContext& as) {
           // Success is carried as an empty text and failure as no text, so has_value() is the
           // work's answer.
           return work(as) ? std::optional<std::string>(std::string()) : std::nullopt;
         }).has_value();
}

}  // namespace lx::setup
