// The dispatch of lxroute's command line: options are applied, script files read, and every
// keyword becomes its command's processor, in the order written.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandProcessor.h"

namespace lx::cli {

// What the options of the command line do beyond the dispatch itself.
struct DispatchActions {
  // --IP: with a checked address text: points the run at that system; false when it could not.
  std::function<bool(const std::string& address)> setSystemAddress;
};

struct DispatchResult {
  // Every token list of the run: the command line and each script file read. A processor
  // keeps reading the list its keyword came from, so they live as long as the processors.
  std::deque<TokenList> tokenLists;
  std::vector<std::unique_ptr<CLX4000CommandProcessor>> processors;
  bool needsSystem = false;
  bool usageAsked = false;
  // The first token outside every command (before the first keyword of its list, or after a
  // program option's value) that looks like an option but is none of the program's: the run
  // does nothing.
  std::string unknownOption;
  // A bad option value or script file, or a command refused for its options: the run must not
  // go on (the reasons are in the parse messages).
  bool failed = false;
  // The command refused for its options (one of `processors`), when that is why it failed.
  const CLX4000CommandProcessor* refused = nullptr;
};

// The most script files one run reads (a file that names itself would otherwise be read
// without end), and the largest script file.
inline constexpr int kMaxScriptFiles = 16;
inline constexpr std::size_t kMaxScriptBytes = 1 << 20;

// `arguments` is the program's command line, its name first.
DispatchResult DispatchCommandLine(const std::vector<std::string>& arguments, CLX4000CommandLine& commandLine,
                                   ParseMessages& parseMessages, const DispatchActions& actions);

}  // namespace lx::cli
