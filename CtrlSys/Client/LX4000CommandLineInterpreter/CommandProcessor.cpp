/*
 * Implements what the commands have in common: turning arguments into IDs, reporting the outcome
 * of takes and laying out usage text. A processor reads its arguments once, when it is
 * constructed, and reaches the database, the output and the error list through the shared command
 * line. The free functions reduce the different status results to one code or text.
 */
#include "LX4000CommandLineInterpreter/CommandProcessor.h"

#include "LX4000CommandLineInterpreter/CommandTable.h"

namespace lx::cli {

// The token list is held by reference, because GetArgumentText reads it again later, so it must
// outlive the processor and keep its order.
CLX4000CommandProcessor::CLX4000CommandProcessor(const TokenList& tokens, std::size_t keywordIndex,
                                                 CLX4000CommandLine& commandLine, ParseMessages& parseMessages)
    : m_tokens(tokens),
      m_keyword(keywordIndex),
      m_commandLine(commandLine),
      m_parseMessages(parseMessages),
      m_arguments(ReadCommandArguments(tokens, keywordIndex)) {}

std::string CLX4000CommandProcessor::GetArgumentText() const {
  std::string text = m_tokens[m_keyword];
  for (const std::string& token : CommandTokens(m_tokens, m_keyword)) text += ' ' + token;
  return text;
}

std::int32_t CLX4000CommandProcessor::IdOrName(std::size_t k, const char* table) const {
  return HasArgument(k) ? IdOrName(Argument(k), table) : 0;
}

std::int32_t CLX4000CommandProcessor::IdOrName(const std::string& text, const char* table) const {
  // Numbers come first: "12" is taken as ID 12 without asking the database, while "0" is looked up
  // as a mnemonic.
  const std::int32_t id = ReadNumber(text);
  return id != 0 ? id : m_commandLine.LookupIdByMnemonic(text, table);
}

bool CLX4000CommandProcessor::TakeFailure(std::int32_t status) { return RunFailure(TakeErrorText(m_commandLine, status)); }

void CLX4000CommandProcessor::TakeSucceeded() {
  m_commandLine.CountTake();
  Out() << "TAKE SUCCEEDED\n";
}

std::int32_t RouterSideStatus(std::int32_t status) { return status == sLxNotActive ? sLxRouterOffline : status; }

std::string TakeErrorText(CLX4000CommandLine& commandLine, std::int32_t status) {
  status = RouterSideStatus(status);
  return "Error executing take : (" + std::to_string(status) + "} " + commandLine.LongErrorText(status);
}

std::string UsageEntry(const std::string& syntax, const std::vector<std::string>& lines, int breaks) {
  // With the default of two breaks, a blank line separates the syntax from its description.
  std::string entry = "\n" + syntax + std::string(static_cast<std::size_t>(breaks), '\n');
  for (const std::string& line : lines) entry += line + "\n";
  return entry;
}

std::int32_t RequestStatus(HRESULT hr, const std::vector<LxStatus>& perEntry, LxStatus overall) {
  // Only the first entry is looked at, so this suits requests with a single entry. Its status wins
  // over the overall one because it is the more specific.
  if (!perEntry.empty() && perEntry.front() != sLxSuccess) return perEntry.front();
  if (overall != sLxSuccess) return overall;
  return FAILED(hr) ? sLxFailed : sLxSuccess;
}

std::uint8_t MachineControlFlag(bool sourceMaster, bool broadcast) {
  if (sourceMaster) return 1;
  return broadcast ? 2 : 0;
}

}  // namespace lx::cli
