// CLX4000CommandProcessor: one command of a run, made by the dispatcher for one occurrence of
// its keyword. Its tokens are read when it is made, with the options the command table declares
// for it (CommandArguments); the parse step reads its other arguments by position (argument k
// is the k-th of them) and its options by name. It runs once after every command of the run has
// parsed, and may keep working afterwards on timers of the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandArguments.h"
#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/Tokens.h"

namespace lx::cli {

// The texts a run collects besides the command line's error list: the parse messages that
// the driver prints after a failed parse.
struct ParseMessages {
  std::vector<std::string> lines;
  void Add(std::string text) { lines.push_back(std::move(text)); }
};

class CLX4000CommandProcessor {
 public:
  CLX4000CommandProcessor(const TokenList& tokens, std::size_t keywordIndex, CLX4000CommandLine& commandLine,
                          ParseMessages& parseMessages);
  virtual ~CLX4000CommandProcessor() = default;
  CLX4000CommandProcessor(const CLX4000CommandProcessor&) = delete;
  CLX4000CommandProcessor& operator=(const CLX4000CommandProcessor&) = delete;

  // The parse step: true when the arguments are acceptable.
  virtual bool ParseArguments() = 0;
  // The run step: true on success; a failure has put its reason into the error list.
  virtual bool Execute() = 0;
  // False while the command keeps working after its run step.
  virtual bool IsComplete() { return true; }

  // The command as written: its keyword and the tokens after it up to the next command or
  // option, separated by spaces.
  std::string GetArgumentText() const;

  // Its arguments as read when it was made; a refusal there (an option it does not take, or an
  // option without its value) means the command must not run.
  const CommandArguments& Arguments() const { return m_arguments; }

 protected:
  // Argument k (1 is the first that is no option nor an option's value), when there is one.
  bool HasArgument(std::size_t k) const { return k >= 1 && k <= m_arguments.Positional().size(); }
  const std::string& Argument(std::size_t k) const { return m_arguments.Positional()[k - 1]; }
  std::int32_t NumberArgument(std::size_t k) const { return HasArgument(k) ? ReadNumber(Argument(k)) : 0; }
  // Whether the option `name` was given, and the options given, in order.
  bool OptionGiven(std::string_view name) const { return m_arguments.Has(name); }
  const std::vector<CommandArguments::GivenOption>& Options() const { return m_arguments.Options(); }
  // A port or level number: one that reads as 0 is not given (-1), so 0 can never be given.
  std::int32_t NumberOrUnset(std::size_t k) const { return NumberArgument(k) != 0 ? NumberArgument(k) : -1; }
  // A device or level given by ID or, when its number reads as 0, by name in `table`.
  std::int32_t IdOrName(std::size_t k, const char* table) const;
  std::int32_t IdOrName(const std::string& text, const char* table) const;

  // The parse fails with `message` in the parse messages.
  bool ParseFailure(std::string message) {
    m_parseMessages.Add(std::move(message));
    return false;
  }
  // The run fails with `message` in the error list.
  bool RunFailure(std::string message) {
    m_commandLine.AddError(std::move(message));
    return false;
  }
  // "Error executing take : (<status>} <long text>", the take failure of every take command.
  bool TakeFailure(std::int32_t status);
  // A successful take: counted and announced.
  void TakeSucceeded();

  CLX4000CommandLine& CommandLine() const { return m_commandLine; }
  std::ostream& Out() const { return m_commandLine.Out(); }

 private:
  const TokenList& m_tokens;
  std::size_t m_keyword;
  CLX4000CommandLine& m_commandLine;
  ParseMessages& m_parseMessages;
  CommandArguments m_arguments;
};

// More outputs than any router level has: a controller's answer claiming more is not believed.
inline constexpr std::int64_t kMaxLevelOutputs = 1 << 16;

// A usage entry: a line end, the syntax line, `breaks` line ends, then each description line
// followed by a line end.
std::string UsageEntry(const std::string& syntax, const std::vector<std::string>& lines, int breaks = 2);

// "Error executing take : (<status>} <long text>": how a refused take is told.
// The client protocol sends a router that is offline and a controller that is not active as one
// code, received as "not active". Commands run only on the active controller (the run checks it
// before and while they run), so a take or lock answered so met an offline router.
std::int32_t RouterSideStatus(std::int32_t status);
std::string TakeErrorText(CLX4000CommandLine& commandLine, std::int32_t status);

// The status of a one-entry request: the entry's own, else the overall one, else a failed call.
std::int32_t RequestStatus(HRESULT hr, const std::vector<LxStatus>& perEntry, LxStatus overall);

// The flag of a machine-control take: 1 source master, else 2 broadcast, else 0.
std::uint8_t MachineControlFlag(bool sourceMaster, bool broadcast);

}  // namespace lx::cli
