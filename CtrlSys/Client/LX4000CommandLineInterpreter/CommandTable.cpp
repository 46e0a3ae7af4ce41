/*
 * Maps keywords to the functions that make and describe their commands, and uses the same table to
 * cut the token list into commands. A keyword or program option ends the command before it, so
 * CommandTokens depends on IsCommandWord, which in turn searches the table. ReadCommandArguments
 * joins both halves: it finds the entry, cuts out the tokens and reads them with the options that
 * entry declares.
 */
#include "LX4000CommandLineInterpreter/CommandTable.h"

#include <algorithm>

#include "LX4000CommandLineInterpreter/DeviceCommands.h"
#include "LX4000CommandLineInterpreter/EnforceRouteCommand.h"
#include "LX4000CommandLineInterpreter/FanOutTielineCommand.h"
#include "LX4000CommandLineInterpreter/FollowCommand.h"
#include "LX4000CommandLineInterpreter/InfoCommands.h"
#include "LX4000CommandLineInterpreter/LoadCommands.h"
#include "LX4000CommandLineInterpreter/NotificationTest.h"
#include "LX4000CommandLineInterpreter/PhysicalCommands.h"
#include "LX4000CommandLineInterpreter/ReverseRouteCommand.h"
#include "LX4000CommandLineInterpreter/RouterDirectCommands.h"
#include "LX4000CommandLineInterpreter/RouterEmulatorCommand.h"
#include "LX4000CommandLineInterpreter/RouterThroughputTest.h"
#include "LX4000CommandLineInterpreter/SystemRangeTake.h"
#include "LX4000CommandLineInterpreter/TesselSourceImporter.h"
#include "LX4000CommandLineInterpreter/TielineCommands.h"

namespace lx::cli {

namespace {

// Each processor type yields its own plain function with one common signature, which is what the
// table's function pointer can hold.
template <class Processor>
std::unique_ptr<CLX4000CommandProcessor> Make(const TokenList& tokens, std::size_t index,
                                              CLX4000CommandLine& commandLine, ParseMessages& parseMessages) {
  return std::make_unique<Processor>(tokens, index, commandLine, parseMessages);
}

// Must be in upper case, since tokens are converted to upper case before the comparison.
constexpr const char* kHelpWords[] = {"-?", "/?", "--HELP"};

}  // namespace

const std::vector<CommandEntry>& CommandTable() {
  // Built on the first call by expanding each LX_COMMAND line of the included list into one entry;
  // the arguments after needsSystem become its options. The vector is constant and lives until the
  // program ends, so the pointers FindCommand returns stay valid.
  static const std::vector<CommandEntry> table{
#define LX_COMMAND(keyword, processor, needsSystem, ...) \
  {keyword, needsSystem, &Make<processor>, &processor::Usage, {__VA_ARGS__}},
#include "LX4000CommandLineInterpreter/CommandTable.def"
#undef LX_COMMAND
  };
  return table;
}

const CommandEntry* FindCommand(const std::string& token) {
  const std::string upper = UpperAscii(token);
  for (const CommandEntry& entry : CommandTable()) {
    // Only the token is converted, so a keyword in the table matches only if it is written in
    // upper case. If two entries had the same keyword, the first would win.
    if (upper == entry.keyword) return &entry;
  }
  return nullptr;
}

bool IsHelpWord(const std::string& token) {
  const std::string upper = UpperAscii(token);
  return std::any_of(std::begin(kHelpWords), std::end(kHelpWords), [&](const char* w) { return upper == w; });
}

bool IsCommandWord(const std::string& token) {
  const std::string upper = UpperAscii(token);
  return FindCommand(token) != nullptr || IsHelpWord(token) || upper == kScriptOption ||
         upper == kSystemAddressOption || upper == kRouterAddressOption;
}

std::span<const std::string> CommandTokens(const TokenList& tokens, std::size_t keywordIndex) {
  // For TAKE 1 2 TAKE 3 4 with the keyword at index 0, the end stops at 3 and the span holds "1"
  // and "2". A keyword directly followed by another, or at the end of the list, gives an empty
  // span. The span only views the token list and must not outlive it.
  std::size_t end = keywordIndex + 1;
  while (end < tokens.size() && !IsCommandWord(tokens[end])) ++end;
  return std::span<const std::string>(tokens).subspan(keywordIndex + 1, end - keywordIndex - 1);
}

CommandArguments ReadCommandArguments(const TokenList& tokens, std::size_t keywordIndex) {
  const CommandEntry* entry = FindCommand(tokens[keywordIndex]);
  if (entry == nullptr) return CommandArguments(CommandTokens(tokens, keywordIndex), {}, tokens[keywordIndex]);
  // Passes the table's spelling of the keyword, so a refusal names the command in upper case even
  // when it was typed in lower case.
  return CommandArguments(CommandTokens(tokens, keywordIndex), entry->options, entry->keyword);
}

}  // namespace lx::cli
