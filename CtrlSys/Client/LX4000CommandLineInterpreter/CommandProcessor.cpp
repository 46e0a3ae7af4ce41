#include "LX4000CommandLineInterpreter/CommandProcessor.h"

#include "LX4000CommandLineInterpreter/CommandTable.h"

namespace lx::cli {

std::string CLX4000CommandProcessor::GetArgumentText() const {
  std::string text = m_tokens[m_keyword] + ' ';
  for (std::size_t i = m_keyword + 1; i < m_tokens.size() && !IsCommandWord(m_tokens[i]); ++i) text += m_tokens[i] + ' ';
  if (!text.empty()) text.pop_back();
  return text;
}

std::int32_t CLX4000CommandProcessor::IdOrName(std::size_t k, const char* table) const {
  if (!HasArgument(k)) return 0;
  const std::int32_t id = ReadNumber(Argument(k));
  return id != 0 ? id : m_commandLine.LookupIdByMnemonic(Argument(k), table);
}

bool CLX4000CommandProcessor::OptionsEndAt(std::size_t k, const char* command) {
  if (!HasArgument(k) || !IsUnknownOption(Argument(k))) return true;
  return ParseFailure(std::string(command) + ": unknown option " + Argument(k) + ".");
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
  std::string entry = "\n" + syntax + std::string(static_cast<std::size_t>(breaks), '\n');
  for (const std::string& line : lines) entry += line + "\n";
  return entry;
}

std::int32_t RequestStatus(HRESULT hr, const std::vector<LxStatus>& perEntry, LxStatus overall) {
  if (!perEntry.empty() && perEntry.front() != sLxSuccess) return perEntry.front();
  if (overall != sLxSuccess) return overall;
  return FAILED(hr) ? sLxFailed : sLxSuccess;
}

std::uint8_t MachineControlFlag(bool sourceMaster, bool broadcast) {
  if (sourceMaster) return 1;
  return broadcast ? 2 : 0;
}

}  // namespace lx::cli
