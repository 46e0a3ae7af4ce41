// What every program of the system does with `--help` and with an argument it does not take:
// the usage on standard output and exit 0, or a line naming the argument and the usage on
// standard error and exit 2. Each program keeps its own options; this is the one place that
// answers the two cases alike everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lx {

inline constexpr int kExitUsage = 2;

// "--help", "-help", "-h", "-?" or "/?".
bool IsHelpRequest(std::string_view argument);

// Whether any argument is a help request.
bool HasHelpRequest(int argc, char** argv);

// The file name of the running program (its argv[0] without the folder).
std::string ProgramName(const char* argv0);

// "usage: <usage>" (the program and its synopsis) and the description's lines, on standard
// output; the exit code 0.
int AnswerHelp(std::string_view usage, std::string_view description = {});
// "<program>: <why>" and the usage on standard error; the exit code kExitUsage.
int RefuseCommandLine(std::string_view program, std::string_view why, std::string_view usage,
                      std::string_view description = {});
// For a program that takes no option but its own few switches: the answer to its first argument
// when it is not one of them (the usage for a help request, else its refusal).
int AnswerUnknownArgument(std::string_view program, std::string_view argument, std::string_view usage,
                          std::string_view description = {});

// What a program that takes no option, only up to a few operands, checks first.
struct CommandLineRules {
  std::string_view synopsis;     // after "usage: <program> "
  std::string_view description;  // the lines after the usage line
  std::size_t maxOperands = 0;   // arguments not starting with '-'
};

// The exit code when the command line asked for the usage or holds what the rules refuse (an
// option, more operands than taken); nothing when the program goes on.
std::optional<int> CheckCommandLine(int argc, char** argv, const CommandLineRules& rules);

}  // namespace lx
