/*
 * Each public operation builds one text command and hands it to Transaction, which empties the
 * input, sends, and collects bytes up to the prompt. The collected text is then checked:
 * PromptedCommand wants only the prompt, ParseStatusAnswer turns a status line into level records,
 * and TakeAnswerShows compares the reported crosspoint with the one asked for. Status reads and
 * takes are repeated up to kAttempts times, while detection and initialization send each command
 * once. The two parsers keep no state and need no port.
 */
#include "LxRtrProtocolMeridorCO/RtrProtocolMdTCI.h"

#include <cctype>

namespace lx::meridor {
namespace {

constexpr int kAttempts = 3;
constexpr std::size_t kAnswerBuffer = 512;

// The cast is needed because std::isdigit is undefined for negative values, and a char from the
// line may be negative.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Up to three digits at `at`; the value, or nothing when there is no digit.
std::optional<std::int32_t> Number(std::string_view text, std::size_t& at) {
  std::int32_t value = 0;
  const std::size_t start = at;
  while (at < text.size() && at - start < 3 && IsDigit(text[at])) value = value * 10 + (text[at++] - '0');
  return at == start ? std::nullopt : std::optional(value);
}

}  // namespace

std::optional<std::vector<LxLvlNumAndPortNum>> ParseStatusAnswer(std::string_view answer) {
  // An echo of the command holds no colon, so this search jumps over it: in "DIN 5\r\n5: 003 004"
  // parsing starts at "003".
  std::size_t at = answer.find(": ");
  if (at == std::string_view::npos) return std::nullopt;
  at += 2;
  std::vector<LxLvlNumAndPortNum> levels;
  // The level is the position of the field in the line. A short line ends the loop early, so "5:
  // 012" yields a record for level 0 only.
  for (std::int32_t level = 0; level < 4; ++level) {
    while (at < answer.size() && answer[at] == ' ') ++at;
    if (at >= answer.size() || answer[at] == '>' || answer[at] == '\r' || answer[at] == '\n') break;
    const std::size_t start = at;
    while (at < answer.size() && at - start < 3 && answer[at] != ' ' && answer[at] != '>' && answer[at] != '\r') ++at;
    const std::string_view field = answer.substr(start, at - start);
    // Exactly three digits make a source; "---", "12" or "4" become kNoSource. This also limits
    // std::stoi to 000 to 999, so it cannot throw.
    const bool threeDigits = field.size() == 3 && IsDigit(field[0]) && IsDigit(field[1]) && IsDigit(field[2]);
    levels.push_back({level, threeDigits ? std::stoi(std::string(field)) : kNoSource});
  }
  return levels;
}

bool TakeAnswerShows(std::string_view answer, std::int32_t output, std::int32_t input) {
  // The echo has digits of its own and must be cut off first: in "TIN 5,12,1\r\n5: 12" the
  // comparison starts at the second line. An echo with no '\r' leaves an empty text, and the
  // result is false.
  if (answer.find("TIN") != std::string_view::npos) {
    const std::size_t lineEnd = answer.find('\r');
    answer = lineEnd == std::string_view::npos ? std::string_view() : answer.substr(std::min(answer.size(), lineEnd + 2));
  }
  answer = answer.substr(0, answer.find('>'));
  std::size_t at = 0;
  while (at < answer.size() && !IsDigit(answer[at]) && answer[at] != '!') ++at;
  if (answer.find(':') == std::string_view::npos) return false;
  const auto shownOutput = Number(answer, at);
  // The separator must follow the digits directly. Number stops after three, so "1234: 5" fails
  // here on the '4'.
  if (!shownOutput || answer.substr(at, 2) != ": ") return false;
  at += 2;
  const auto shownInput = Number(answer, at);
  return shownInput && *shownOutput == output && *shownInput == input;
}

LxStatus RtrProtocolMdTCI::Transaction(const std::string& command, std::string& answer) {
  // A late answer to an earlier command would otherwise be read as the start of this one.
  Port().DiscardPendingInput();
  if (!Port().Send(command)) return sLxFailedCommPort;
  answer.clear();
  for (;;) {
    if (answer.size() == kAnswerBuffer) {
      CommFailure(sLxFailed, "Receive buffer overrun");
      break;
    }
    std::string byte;
    // A read that brings nothing ends the answer, but the bytes collected so far are kept.
    if (!Port().Read(1, byte) || byte.empty()) break;
    answer += byte;
    if (byte == ">") break;
  }
  if (answer.size() == 9 || answer.size() == 24)
    Log().Log(llmLxDebug, "Total bytes read =  " + std::to_string(answer.size()) + "AND THESE ARE:" + answer);
  // Success means only that at least one byte came. The prompt may be missing and the text cut
  // short, so callers must check the content.
  return answer.empty() ? sLxRouterOffline : sLxSuccess;
}

LxStatus RtrProtocolMdTCI::PromptedCommand(const std::string& command) {
  std::string answer;
  const LxStatus status = Transaction(command, answer);
  if (status != sLxSuccess) return status;
  return answer.find('>') == std::string::npos ? sLxRouterOffline : sLxSuccess;
}

LxStatus RtrProtocolMdTCI::PerformDetectRouter() {
  Log().Log(llmLxVerboseDebug, "Entering MdTCI PerformDetectRouter");
  const LxStatus status = PromptedCommand("\r");
  Log().Log(llmLxVerboseDebug, "Leaving MdTCI PerformDetectRouter");
  return status;
}

LxStatus RtrProtocolMdTCI::PerformInitializeRouter() {
  Log().Log(llmLxVerboseDebug, "Entering MdTCI PerformInitializeRouter");
  LxStatus status = PromptedCommand("cos0\r");
  // The second command goes out only after the first one's prompt has arrived.
  if (status == sLxSuccess) status = PromptedCommand("cos1\r");
  Log().Log(llmLxVerboseDebug, "Leaving MdTCI PerformInitializeRouter");
  return status;
}

LxStatus RtrProtocolMdTCI::GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) {
  Log().Log(llmLxVerboseDebug, "Entering MdTCI GetMultiLevelOutputXPT");
  const std::string command = "DIN " + std::to_string(output) + "\r";
  LxStatus status = sLxRouterOffline;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    std::string answer;
    status = Transaction(command, answer);
    if (status == sLxSuccess) {
      Log().Log(llmLxDebug, "GetMultiLevelOutputXPT. Total bytes read =  " + std::to_string(answer.size()));
      if (const auto parsed = ParseStatusAnswer(answer)) {
        for (const auto& l : *parsed) {
          Log().Log(llmLxDebug, "ParseReceiveMessage: Source = " + std::to_string(l.lPortNum) + " Level = " +
                                    std::to_string(l.lLvlNum));
        }
        // Records are appended to what the caller already holds. Failed attempts add nothing, so a
        // retry cannot leave duplicates.
        levels.insert(levels.end(), parsed->begin(), parsed->end());
        Log().Log(llmLxDebug, "GetMultiLevelOutputXPT. Successful tally of dest =  " + std::to_string(output));
        return sLxSuccess;
      }
      Log().Log(llmLxWarnings, "GetMultiLevelOutputXPT. Invalid message read.");
      status = sLxInvalidArgument;
    }
    Log().Log(llmLxWarnings, "SingleDstXPTStatus. Resend RequestStatus message ucRetry =  " + std::to_string(attempt));
  }
  return status;
}

LxStatus RtrProtocolMdTCI::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t level, std::int32_t input,
                                        std::int32_t output) {
  Log().Log(llmLxVerboseDebug, "Entering MdTCI Perform Single Take of Src " + std::to_string(input) + " to Dst " +
                                   std::to_string(output) + " on Lvl " + std::to_string(level));
  // The order is output, input, level: input 12 to output 5 on level 1 is sent as "TIN 5,12,1".
  const std::string command =
      "TIN " + std::to_string(output) + "," + std::to_string(input) + "," + std::to_string(level) + "\r";
  LxStatus status = sLxFailed;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    std::string answer;
    status = Transaction(command, answer);
    if (status == sLxSuccess) {
      if (TakeAnswerShows(answer, output, input)) {
        Log().Log(llmLxTransactions, "Single Take. Level " + std::to_string(level) + " Source " + std::to_string(input) +
                                         " Destination " + std::to_string(output));
        return sLxSuccess;
      }
      Log().Log(llmLxErrors, "Failed FillMdTCIStatusFr1LevelResp with '" + answer + "'");
      // Counted for an answer that came but does not confirm the take; silence skips this block
      // and keeps the status from Transaction.
      CountCommLinkError();
      status = sLxFailed;
      Log().Log(llmLxWarnings, "Single Take. Invalid message read. NvStatus =  " + std::to_string(status));
    }
    Log().Log(llmLxWarnings, "Single Take. Resend take message ucRetry =  " + std::to_string(attempt));
  }
  return status;
}

}  // namespace lx::meridor
