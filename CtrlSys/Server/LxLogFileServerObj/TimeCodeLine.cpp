/*
 * Gathers the reader's bytes into lines and turns each line, or a silence, into a verdict: a new
 * stamp, log reports, or closing the reader. The two lost flags last from one line to the next, so
 * each loss is matched by one restored report.
 */
#include "Server/LxLogFileServerObj/TimeCodeLine.h"

namespace lx::logserver {

CTimeCodeLineAssembler::Fed CTimeCodeLineAssembler::Add(std::uint8_t byte) {
  m_line += static_cast<char>(byte);
  // Tested before the length: a carriage return as byte 80 still completes the line, while another
  // byte there makes it overlong.
  if (byte == kLineEnd) return Fed::kLine;
  return m_line.size() >= kMaxLine ? Fed::kOverlong : Fed::kMore;
}

bool IsValidTimeCodeLine(const std::string& line) { return line.find('+') != std::string::npos; }

TimeCodeVerdict CTimeCodeSignal::OnLine(const std::string& line, bool overlong) {
  TimeCodeVerdict verdict;
  if (!overlong && IsValidTimeCodeLine(line)) {
    verdict.stamp = line;
    m_badLines = 0;
    if (m_signalLost) verdict.reports.emplace_back(llmLxSystemEvents, "Timecode signal has been restored.");
    if (m_communicationLost) {
      verdict.reports.emplace_back(llmLxSystemEvents, "Communication with Timecode reader restored");
    }
    m_signalLost = m_communicationLost = false;
    return verdict;
  }
  if (++m_badLines > kBadLinesBorne) {
    m_badLines = 0;
    m_signalLost = true;
    verdict.closeReader = true;
    verdict.reports.emplace_back(llmLxWarnings, "Timecode signal is invalid or missing.");
  }
  return verdict;
}

TimeCodeVerdict CTimeCodeSignal::OnSilence() {
  TimeCodeVerdict verdict;
  m_communicationLost = true;
  verdict.closeReader = true;
  verdict.reports.emplace_back(llmLxWarnings, "Lost communication with serial time code reader.");
  return verdict;
}

}  // namespace lx::logserver
