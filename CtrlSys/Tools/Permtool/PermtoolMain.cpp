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

int Modify(const Arguments& args) {
  std::vector<Request> requests;
  std::string what;
  if (const int error = CollectRequests(args, &requests, &what)) {
    std::cerr << what << ": " << std::strerror(error) << "\n";
    return error;
  }
  if (args.mode == Mode::Replace && !args.yes && !Confirmed()) return 0;
  const int result = WalkTarget(args.target, args.tree, [&](const std::string& path, bool isDirectory, int error) {
    lx::acl::FileAcl acl;
    if (!error) error = lx::acl::ReadAcl(path, &acl);
    if (!error) error = lx::acl::WriteAcl(path, ApplyRequests(acl, requests, args.mode));
    if (isDirectory) {
      std::cout << "processed dir: " << path << "\n";
    } else {
      std::cout << (Denied(error) ? "Access denied: " : "processed file: ") << path << "\n";
    }
    return Denied(error) && args.continueOnDenied ? 0 : error;
  });
  return result;
}

int Display(const Arguments& args) {
  return WalkTarget(args.target, args.tree, [&](const std::string& path, bool, int error) {
    if (Denied(error)) {
      std::cout << path << " ACCESS_DENIED\n\n";
      return args.continueOnDenied ? 0 : error;
    }
    lx::acl::FileAcl acl;
    if (!error) error = lx::acl::ReadAcl(path, &acl);
    if (error) return error;
    std::cout << FormatAcl(path, acl);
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
    std::cout << UsageText();
    return EINVAL;
  }
  const int result = args->mode == Mode::Display ? Display(*args) : Modify(*args);
  if (result) std::cerr << std::strerror(result) << "\n";
  return result;
}
