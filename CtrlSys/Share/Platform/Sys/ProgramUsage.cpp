/*
 * Checks a command line and prints the usage, on standard output for a help request and on
 * standard error for a refusal. CheckCommandLine hands the first argument it does not accept to
 * AnswerUnknownArgument, which picks AnswerHelp or RefuseCommandLine. Both print through
 * PrintUsage and return an exit code, so ending the program is left to the caller.
 */
#include "Platform/Sys/ProgramUsage.h"

#include <cstdio>

namespace lx {

namespace {

void PrintUsage(std::FILE* to, std::string_view usage, std::string_view description) {
  // The size goes along as the precision because a string_view need not end in a null; printf
  // takes it as an int.
  std::fprintf(to, "usage: %.*s\n", static_cast<int>(usage.size()), usage.data());
  if (!description.empty()) {
    std::fprintf(to, "%.*s%s", static_cast<int>(description.size()), description.data(),
                 description.back() == '\n' ? "" : "\n");
  }
  std::fflush(to);
}

}  // namespace

bool IsHelpRequest(std::string_view argument) {
  return argument == "--help" || argument == "-help" || argument == "-h" || argument == "-?" || argument == "/?";
}

bool HasHelpRequest(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (IsHelpRequest(argv[i])) return true;
  }
  return false;
}

std::string ProgramName(const char* argv0) {
  const std::string_view path = argv0 != nullptr ? argv0 : "";
  const std::size_t slash = path.rfind('/');
  // Without a slash the whole path is the name; a null argv0 gives an empty one.
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

int AnswerHelp(std::string_view usage, std::string_view description) {
  PrintUsage(stdout, usage, description);
  return 0;
}

int RefuseCommandLine(std::string_view program, std::string_view why, std::string_view usage,
                      std::string_view description) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(), static_cast<int>(why.size()),
               why.data());
  PrintUsage(stderr, usage, description);
  return kExitUsage;
}

int AnswerUnknownArgument(std::string_view program, std::string_view argument, std::string_view usage,
                          std::string_view description) {
  if (IsHelpRequest(argument)) return AnswerHelp(usage, description);
  const std::string why = (argument.starts_with('-') ? "unknown option " : "unexpected argument ") + std::string(argument);
  return RefuseCommandLine(program, why, usage, description);
}

std::optional<int> CheckCommandLine(int argc, char** argv, const CommandLineRules& rules) {
  const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
  const std::string usage = program + (rules.synopsis.empty() ? "" : " ") + std::string(rules.synopsis);
  std::size_t operands = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A lone "-" counts as an operand.
    const bool option = argument.starts_with('-') && argument.size() > 1;
    // The count rises only when both earlier tests fail, so "/?" is never taken for an operand.
    // With maxOperands 1, "a b" stops at "b" (2 > 1).
    if (IsHelpRequest(argument) || option || ++operands > rules.maxOperands) {
      return AnswerUnknownArgument(program, argument, usage, rules.description);
    }
  }
  return std::nullopt;
}

}  // namespace lx
