/*
 * Walks the tokens once, left to right, applying program options and building a processor for each
 * keyword without parsing or running it. Reading a script pushes a new token list, and the walk
 * goes on there, since Tokens() is whichever list was added last. The walk ends at the first
 * failure or help word, and the result then carries the processors together with the token lists
 * they read from.
 */
#include "LX4000CommandLineInterpreter/Dispatcher.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "LX4000CommandLineInterpreter/CommandTable.h"
#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/CtrlState/Ipv4Text.h"

namespace lx::cli {

namespace {

class Dispatch {
 public:
  Dispatch(CLX4000CommandLine& commandLine, ParseMessages& messages, const DispatchActions& actions)
      : m_commandLine(commandLine), m_messages(messages), m_actions(actions) {}

  DispatchResult Run(const std::vector<std::string>& arguments) {
    m_result.tokenLists.push_back(arguments);
    // A token after a keyword is its command's, up to the next keyword or program option; one
    // outside every command belongs to no command.
    bool inCommand = false;
    // The size is asked anew on each turn because a script read in the body changes the list.
    for (std::size_t i = 1; i < Tokens().size() && !m_result.failed && !m_result.usageAsked; ++i) {
      const std::string& token = Tokens()[i];
      const std::string upper = UpperAscii(token);
      const bool hasValue = i + 1 < Tokens().size();
      if (upper == kScriptOption) {
        inCommand = false;
        // The loop's increment makes this 1, past the empty first entry. Tokens after the file
        // name in the old list are never reached.
        if (hasValue && ReadScript(Tokens()[i + 1])) i = 0;  // on from the new list's start
      } else if (upper == kSystemAddressOption) {
        inCommand = false;
        if (hasValue) SetSystemAddress(Tokens()[i + 1]);
      } else if (upper == kRouterAddressOption) {
        inCommand = false;
        if (hasValue) SetRouterAddress(Tokens()[i + 1]);
      } else if (const CommandEntry* entry = FindCommand(token)) {
        AddCommand(*entry, i);
        inCommand = true;
      } else if (IsHelpWord(token)) {
        // Help drops the commands collected so far, so none of them runs.
        m_result.processors.clear();
        m_result.usageAsked = true;
      } else if (!inCommand && m_result.unknownOption.empty() && LooksLikeOption(token)) {
        m_result.unknownOption = token;
      }
    }
    // Moving the deque keeps its elements where they are, so references to the token lists stay
    // valid.
    return std::move(m_result);
  }

 private:
  const TokenList& Tokens() const { return m_result.tokenLists.back(); }

  // A command whose options are refused ends the dispatch: nothing of the run may go on.
  void AddCommand(const CommandEntry& entry, std::size_t index) {
    m_result.processors.push_back(entry.make(Tokens(), index, m_commandLine, m_messages));
    m_result.needsSystem = m_result.needsSystem || entry.needsSystem;
    if (const std::string& refusal = m_result.processors.back()->Arguments().Refusal(); !refusal.empty()) {
      m_result.refused = m_result.processors.back().get();
      Fail(refusal);
    }
  }

  bool ReadScript(const std::string& name) {
    // Counted before opening, so a file that cannot be opened counts too. With a limit of 16, the
    // 17th request fails.
    if (++m_scriptsRead > kMaxScriptFiles) {
      return Fail("Too many script files in one run (more than " + std::to_string(kMaxScriptFiles) + "): " + name);
    }
    std::ifstream in(name);
    if (!in) {
      m_commandLine.Out() << "Failed to open file " << name << " - Error code " << errno << '\n';
      return false;
    }
    // The empty entry stands where a command line has the program name, so both kinds of list
    // start at index 1.
    TokenList tokens{""};
    std::vector<std::string> read;
    if (!ReadScriptTokens(in, kMaxScriptBytes, read)) {
      return Fail("Script file " + name + " is larger than " + std::to_string(kMaxScriptBytes) + " bytes.");
    }
    tokens.insert(tokens.end(), read.begin(), read.end());
    m_result.tokenLists.push_back(std::move(tokens));
    return true;
  }

  void SetSystemAddress(const std::string& text) {
    if (!ParseDottedIPv4(text)) {
      Fail(std::string(kSystemAddressOption) + " bad IPv4 address " + text);
    } else if (!m_actions.setSystemAddress || !m_actions.setSystemAddress(text)) {
      Fail(std::string(kSystemAddressOption) + " could not point the run at " + text);
    }
  }

  void SetRouterAddress(const std::string& text) {
    const std::optional<std::uint32_t> address = ParseDottedIPv4(text);
    if (!address) {
      Fail(std::string(kRouterAddressOption) + " bad IPv4 address " + text);
      return;
    }
    m_commandLine.SetRouterAddress(lxep::HostToNet(*address));
  }

  // Returns false so that a caller can report and leave in one statement.
  bool Fail(std::string message) {
    m_messages.Add(std::move(message));
    m_result.failed = true;
    return false;
  }

  CLX4000CommandLine& m_commandLine;
  ParseMessages& m_messages;
  const DispatchActions& m_actions;
  DispatchResult m_result;
  int m_scriptsRead = 0;
};

}  // namespace

DispatchResult DispatchCommandLine(const std::vector<std::string>& arguments, CLX4000CommandLine& commandLine,
                                   ParseMessages& parseMessages, const DispatchActions& actions) {
  return Dispatch(commandLine, parseMessages, actions).Run(arguments);
}

}  // namespace lx::cli
