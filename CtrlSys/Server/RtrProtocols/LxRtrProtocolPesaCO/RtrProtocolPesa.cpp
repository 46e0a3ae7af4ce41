/*
 * Talks to a Pesa router over a serial line, one request at a time: the text is framed and sent,
 * then an answer is read back character by character up to CR LF. Detection counts the levels in a
 * status answer and leaves the number in m_levelsUsed, which later takes and status reads use to
 * lay out or walk the input fields. A take that finds this number at zero runs detection itself
 * first. A take is answered by a single letter, while a status read looks for the requested output
 * in several messages.
 */
#include "LxRtrProtocolPesaCO/RtrProtocolPesa.h"

#include "LxRtrProtocolPesaCO/PesaMessages.h"

namespace {

// The status request for output 1, in the form GetMultiLevelOutputXPT builds; detection wants only
// the number of levels in the answer.
constexpr char kDetectRequest[] = "Y001";
// A take of input 0 to output 1 with a single input field: a two-level router that takes it
// switches one level only.
constexpr char kLevelProbe[] = "H001000";
constexpr char kNoChange[] = "000";
constexpr std::size_t kTakeAnswerSize = 3;  // one character and CR LF

LxStatus TakeAnswerStatus(char answer) {
  switch (answer) {
    case 'G': return sLxSuccess;
    case 'L': return sLxDstLocked;
    case 'N': return sLxInvalidRouterPort;
    default: return sLxCommReadWriteError;
  }
}

}  // namespace

LxStatus RtrProtocolPesa::Initialize(std::int32_t controlPointID, const std::string& initString) {
  m_levelsDetected = m_levelsUsed = 0;
  return CRtrProtocolSerialDevice::Initialize(controlPointID, initString);
}

bool RtrProtocolPesa::SendMessageToRouter(const std::string& text) {
  if (Port().Send(pesa::Frame(text))) return true;
  CommFailure(sLxCommReadWriteError, "Unable to write to the router in RtrProtocolPesa::SendMessageToRouter");
  return false;
}

bool RtrProtocolPesa::ReadMessageFromRouter(std::string& message) {
  message.clear();
  std::string next;
  while (message.size() < pesa::kMaxMessage) {
    if (!Port().Read(1, next) || next.empty()) break;
    message += next;
    // At least one character must come before CR LF, so a bare line end does not count as a
    // message.
    if (message.size() >= 3 && message.ends_with("\r\n")) {
      if (pesa::IsChecksumValid(message)) return true;
      std::string shown;
      for (char c : message) (shown += c) += ' ';
      Log().Log(llmLxWarnings, "Checksum for incoming message is incorrect: " + shown);
      return false;
    }
  }
  // Only complete silence is reported as a communication failure; a message cut short by the
  // timeout or by kMaxMessage just returns false.
  if (message.empty()) CommFailure(sLxRouterOffline, "Unable to read from the router in RtrProtocolPesa::ReadMessageFromRouter");
  return false;
}

LxStatus RtrProtocolPesa::PerformDetectRouter() {
  const LxStatus first = InternalPerformDetectRouter();
  return first == sLxSuccess ? first : InternalPerformDetectRouter();
}

LxStatus RtrProtocolPesa::InternalPerformDetectRouter() {
  std::string answer;
  if (!Exchange(kDetectRequest, answer)) return sLxRouterOffline;
  const std::optional<std::uint32_t> levels = pesa::LevelsOfStatusAnswer(answer);
  // An answer too short to carry a level is no status answer: the router stays undetected.
  if (!levels || *levels == 0) return CommFailure(sLxRouterOffline, "The router's status answer carries no level.");
  m_levelsDetected = m_levelsUsed = *levels;
  if (*levels != 2) return sLxSuccess;
  if (!Exchange(kLevelProbe, answer)) return sLxRouterOffline;
  // Accepting the single field shows that one level is switched, so later takes carry one input
  // field; m_levelsDetected keeps the 2 of the status answer. A refusal with N leaves both at 2.
  if (answer.starts_with('G')) {
    m_levelsUsed = 1;
  } else if (!answer.starts_with('N')) {
    CommFailure(sLxSuccess, "Not able to determine actual number of Levels in RtrProtocolPesa::PerformDetectRouter");
  }
  return sLxSuccess;
}

LxStatus RtrProtocolPesa::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t level, std::int32_t input,
                                       std::int32_t output) {
  if (!pesa::FitsPort(output)) return sLxInvalidDst;
  if (!pesa::FitsPort(input)) return sLxInvalidSrc;
  // A take needs the router's levels: without them it would carry no input field at all.
  if (m_levelsUsed == 0 && InternalPerformDetectRouter() != sLxSuccess) return sLxRouterOffline;
  if (level < 1 || static_cast<std::uint32_t>(level) > m_levelsUsed) return sLxInvalidLevel;
  std::string text = "H" + pesa::EncodePort(output);
  // Level 2, input 7, output 3 on a two-level router gives H003000007: level 1 gets the no-change
  // field.
  for (std::uint32_t n = 1; n <= m_levelsUsed; ++n) {
    text += n == static_cast<std::uint32_t>(level) ? pesa::EncodePort(input) : kNoChange;
  }
  std::string answer;
  if (!Exchange(text, answer) || answer.size() != kTakeAnswerSize) return sLxRouterOffline;
  return TakeAnswerStatus(answer[0]);
}

LxStatus RtrProtocolPesa::GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) {
  levels.clear();
  if (!pesa::FitsPort(output)) return sLxInvalidDst;
  if (!SendMessageToRouter("Y" + pesa::EncodePort(output))) return sLxRouterOffline;
  LxStatus status = sLxRouterOffline;
  std::string answer;
  // The request goes out once; up to kStatusReads messages are then read, and those for another
  // output are passed over.
  for (int read = 0; read < kStatusReads; ++read) {
    if (!ReadMessageFromRouter(answer)) continue;
    // A message without a readable output field compares unequal too. The status for E or N is
    // only remembered, so a later message for the right output still succeeds.
    if (pesa::OutputOfStatusAnswer(answer) != output) {
      if (answer.starts_with('E')) status = sLxFailedCommPort;
      if (answer.starts_with('N')) status = sLxFailed;
      continue;
    }
    for (std::uint32_t n = 1; n <= m_levelsUsed; ++n) {
      const std::optional<std::int32_t> input = pesa::InputOfStatusAnswer(answer, n);
      // An answer that does not reach every level is not this router's status.
      if (!input) return sLxFailed;
      levels.push_back({static_cast<std::int32_t>(n), *input});
    }
    return sLxSuccess;
  }
  return status;
}
