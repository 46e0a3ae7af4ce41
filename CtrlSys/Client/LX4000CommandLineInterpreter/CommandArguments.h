// The arguments of one command, read as its entry in the command table declares them: the
// tokens after its keyword, up to the next keyword or program option, split into the options it
// takes (names matched whole, letter case counting, each with its value when it takes one) and
// its other arguments, in the order written. A token written as an option that the command does
// not take refuses the whole command.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lx::cli {

// One option of a command: a flag, or one that takes the next token as its value (`value` says
// what the value is, for the refusal when it is missing: "a level").
struct CommandOption {
  const char* name;
  const char* value = nullptr;
};
constexpr CommandOption Flag(const char* name) { return {name, nullptr}; }
constexpr CommandOption Valued(const char* name, const char* value) { return {name, value}; }

// True for a token written as an option: '-' or '/' followed by more, other than a signed
// number ("-4" is an argument).
bool LooksLikeOption(std::string_view token);

class CommandArguments {
 public:
  struct GivenOption {
    std::string name;
    std::string value;  // empty for a flag
  };

  CommandArguments() = default;
  // `own`: the command's tokens after its keyword; `command`: its keyword, for the refusal.
  CommandArguments(std::span<const std::string> own, std::span<const CommandOption> options,
                   std::string_view command);

  // The arguments that are no option nor an option's value, in order.
  const std::vector<std::string>& Positional() const { return m_positional; }
  // The options given, in order (an option given twice is there twice).
  const std::vector<GivenOption>& Options() const { return m_options; }
  bool Has(std::string_view name) const;
  // Why the command is refused ("TAKE: unknown option --XX."); empty when it is not.
  const std::string& Refusal() const { return m_refusal; }

 private:
  std::vector<std::string> m_positional;
  std::vector<GivenOption> m_options;
  std::string m_refusal;
};

}  // namespace lx::cli
