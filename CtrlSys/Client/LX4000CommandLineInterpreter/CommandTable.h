// The keyword table of lxroute (CommandTable.def): making a command's processor, its usage
// entry, the options it takes, and the words that start a command or an option.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandArguments.h"
#include "LX4000CommandLineInterpreter/CommandProcessor.h"

namespace lx::cli {

struct CommandEntry {
  const char* keyword;
  bool needsSystem;
  std::unique_ptr<CLX4000CommandProcessor> (*make)(const TokenList& tokens, std::size_t index,
                                                   CLX4000CommandLine& commandLine, ParseMessages& parseMessages);
  std::string (*usage)();
  std::vector<CommandOption> options;
};

const std::vector<CommandEntry>& CommandTable();

// The entry of the keyword `token` (any letter case); nullptr for other tokens.
const CommandEntry* FindCommand(const std::string& token);

// The options of the command line.
inline constexpr const char* kScriptOption = "--F:";
inline constexpr const char* kSystemAddressOption = "--IP:";
inline constexpr const char* kRouterAddressOption = "--RIP:";

// "-?", "/?" or "--help" (any letter case): show the usage text.
bool IsHelpWord(const std::string& token);

// True for a keyword or an option: a token that starts something new on the command line.
bool IsCommandWord(const std::string& token);

// The tokens of the command whose keyword is at `keywordIndex`: those after it, up to the next
// keyword or program option.
std::span<const std::string> CommandTokens(const TokenList& tokens, std::size_t keywordIndex);

// The arguments of that command, read with the options its keyword's entry declares (a token
// that is no keyword takes none).
CommandArguments ReadCommandArguments(const TokenList& tokens, std::size_t keywordIndex);

}  // namespace lx::cli
