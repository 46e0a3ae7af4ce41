#include "Server/LxAgent/AgentCommands.h"

#include <algorithm>

namespace lx::agent {

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char c : line) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return std::nullopt;
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inWord) words.push_back(std::move(word));
  if (words.empty()) return std::nullopt;
  return words;
}

std::vector<std::string> AllowedProgramsFromSetting(std::string_view setting) {
  std::vector<std::string> programs;
  while (!setting.empty()) {
    const std::size_t end = std::min(setting.find(';'), setting.size());
    std::string_view entry = setting.substr(0, end);
    setting.remove_prefix(std::min(end + 1, setting.size()));
    while (!entry.empty() && entry.front() == ' ') entry.remove_prefix(1);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    if (entry.starts_with('/')) programs.emplace_back(entry);
  }
  return programs;
}

CommandRunner::Result CommandRunner::Run(std::string_view commandLine) const {
  Result result;
  const std::optional<std::vector<std::string>> words = SplitCommandLine(commandLine);
  if (!words) return result;
  result.program = words->front();
  if (std::find(m_allowed.begin(), m_allowed.end(), result.program) == m_allowed.end()) {
    result.outcome = Outcome::kNotAllowed;
    return result;
  }
  const std::optional<ProgramOutput> ran = RunProgramForOutput(result.program, *words);
  if (!ran) {
    result.outcome = Outcome::kCannotStart;
    return result;
  }
  result.outcome = Outcome::kRan;
  result.exit = ran->exit;
  result.output = ran->output;
  return result;
}

}  // namespace lx::agent
