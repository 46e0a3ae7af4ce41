// The keyword table of lxroute (CommandTable.def): making a command's processor, its usage
// entry, and the words that start a command or an option.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandProcessor.h"

namespace lx::cli {

struct CommandEntry {
  const char* keyword;
  bool needsSystem;
  std::unique_ptr<CLX4000CommandProcessor> (*make)(const TokenList& tokens, std::size_t index,
                                                   CLX4000CommandLine& commandLine, ParseMessages& parseMessages);
  std::string (*usage)();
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

// True for a token written as an option ('-' or '/' first) that starts nothing on the command line:
// an option the program, or the command it follows, does not take.
bool IsUnknownOption(const std::string& token);

}  // namespace lx::cli
