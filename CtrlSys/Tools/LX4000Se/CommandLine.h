// The setup program's command line: step switches (none: the whole installation), options, and
// the commands that show and set registry values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SetupContext.h"

namespace lx::setup {

struct CommandLine {
  enum class Action { Install, Usage, ShowValues, SetString, SetDword };
  Action action = Action::Install;
  std::vector<std::string> steps;  // the switches given, in Steps() order; empty: all of the installation
  SetupOptions options;
  std::string valueName;  // /show (empty: every value), /set, /setdword
  std::string value;
  std::string error;      // why the line was refused (Action::Usage)
};

// Reads argv[1..]. Anything not understood gives Action::Usage with the reason in `error`.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text, ending in a line feed.
std::string UsageText();

// The answer to a line whose action is Usage: a help request gets the usage text on standard
// output and 0; a refused line gets "<program>: <why>" and the usage on standard error, and
// the exit code of a refused command line.
int AnswerUsage(const CommandLine& line, std::string_view program);

}  // namespace lx::setup
