// Permtool: shows and changes the POSIX ACLs of files and directory trees.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

#include "PermtoolArgs.h"
#include "PermtoolDisplay.h"
#include "PermtoolWalk.h"
#include "Platform/Sys/ProgramUsage.h"

namespace {

using namespace lx::permtool;

bool Denied(int error) { return error == EACCES || error == EPERM; }

// Asked before a replacement: Y or YES (any case) goes on.
bool Confirmed() {
  std::cout << "Are you sure (Y/N)?" << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  for (char& c : answer) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return answer == "Y" || answer == "YES";
}

// What the one message of a failed run says: what it concerns (a user, a path) and, where the
// errno's own text would mislead, why.
struct Failure {
  std::string what;
  std::string reason;
};

// The run's first error ends it, said in *failure.
int Modify(const Arguments& args, Failure* failure) {
  std::vector<Request> requests;
  if (const int error = CollectRequests(args, &requests, &failure->what)) {
    // ENOENT here is a name that is no account, not a missing file.
    if (error == ENOENT) failure->reason = "no user or group of this name";
    return error;
  }
  std::string* what = &failure->what;
  *what = args.target;  // the accounts are known: what fails from here on is the target's
  if (args.mode == Mode::Replace && !args.yes && !Confirmed()) return 0;
  return WalkTarget(args.target, args.tree, [&](const WalkEntry& e) {
    int error = e.error;
    lx::acl::FileAcl acl;
    if (!error) error = lx::acl::ReadAcl(e.handle, &acl);
    if (!error) error = lx::acl::WriteAcl(e.handle, ApplyRequests(acl, requests, args.mode));
    if (e.isDirectory) {
      std::cout << "processed dir: " << e.path << "\n";
    } else {
      std::cout << (Denied(error) ? "Access denied: " : "processed file: ") << e.path << "\n";
    }
    *what = e.path;
    return Denied(error) && args.continueOnDenied ? 0 : error;
  });
}

int Display(const Arguments& args, Failure* failure) {
  std::string* what = &failure->what;
  return WalkTarget(args.target, args.tree, [&](const WalkEntry& e) {
    *what = e.path;
    if (Denied(e.error)) {
      std::cout << e.path << " ACCESS_DENIED\n\n";
      return args.continueOnDenied ? 0 : e.error;
    }
    lx::acl::FileAcl acl;
    const int error = e.error ? e.error : lx::acl::ReadAcl(e.handle, &acl);
    if (error) return error;
    std::cout << FormatAcl(e.path, acl, lx::acl::FileOwnership(e.handle).value_or(lx::acl::Ownership{}));
    return 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Its switches start with '/'; an argument starting with '-' is a help request or refused,
  // never taken for the file.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (lx::IsHelpRequest(argument) || argument.starts_with('-')) {
      return lx::AnswerUnknownArgument("Permtool", argument, "Permtool filename [/T] [/E|/X] [/C] [/G ...] [/R ...]",
                                       UsageText()) == 0
                 ? 0
                 : EINVAL;
    }
  }
  const std::optional<Arguments> args = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!args) {
    WritePaged(UsageText(), std::cout, std::cin);
    return EINVAL;
  }
  Failure failure{args->target, ""};
  const int result = args->mode == Mode::Display ? Display(*args, &failure) : Modify(*args, &failure);
  if (result) {
    std::cerr << failure.what << ": " << (failure.reason.empty() ? std::strerror(result) : failure.reason) << "\n";
  }
  return result;
}
