// The commands another host may have the agent run: a command line split into an argument
// vector and run without a shell, only when its program is one of a fixed list of program files
// (the setting AgentShellPrograms).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Sys/ChildProcess.h"

namespace lx::agent {

// The words of a command line: separated by blanks and tabs; double quotes group a word and are
// removed. Nothing for an unterminated quote, a control character or a line without words.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line);

// The allowed programs of a setting: absolute paths separated by ';' (blanks around them are
// dropped; relative entries are ignored).
std::vector<std::string> AllowedProgramsFromSetting(std::string_view setting);

class CommandRunner {
 public:
  explicit CommandRunner(std::vector<std::string> allowedPrograms) : m_allowed(std::move(allowedPrograms)) {}

  enum class Outcome { kRan, kNotAllowed, kUnreadable, kCannotStart };
  struct Result {
    Outcome outcome = Outcome::kUnreadable;
    std::string program;
    ChildExit exit;      // when it ran
    std::string output;  // its standard output
  };
  // Runs the command when its first word is exactly one of the allowed programs and waits for it.
  Result Run(std::string_view commandLine) const;

 private:
  std::vector<std::string> m_allowed;
};

}  // namespace lx::agent
