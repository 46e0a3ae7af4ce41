/*
 * Keeps at most one interval open, starting at the line that was written; Write flushes first, so
 * a line arriving after the end opens the next one.
 */
#include "Utilities/CtrlState/RateLimitedLogLine.h"

LxRateLimitedLogLine::LxRateLimitedLogLine(LxStatusLogSink log, LxLocalLogMode level, std::string summaryPrefix,
                                           std::uint32_t intervalMs)
    : m_log(std::move(log)), m_level(level), m_summaryPrefix(std::move(summaryPrefix)), m_intervalMs(intervalMs) {}

void LxRateLimitedLogLine::Write(const std::string& line, std::uint32_t now) {
  Flush(now);
  if (m_open) {
    ++m_heldBack;
    return;
  }
  m_log(m_level, line);
  m_open = true;
  m_start = now;
}

void LxRateLimitedLogLine::Flush(std::uint32_t now) {
  if (m_open && now - m_start >= m_intervalMs) End(now);  // tick counts wrap; unsigned subtraction stays right
}

void LxRateLimitedLogLine::End(std::uint32_t now) {
  const std::uint32_t elapsed = now - m_start;
  if (!m_open) return;
  // An interval that held nothing back ends without a summary. With 12 held back in 61500 ms it
  // reads "12 more in the last 61 s."
  if (m_heldBack > 0) {
    m_log(m_level, m_summaryPrefix + ": " + std::to_string(m_heldBack) + " more in the last " +
                       std::to_string(elapsed / 1000) + " s.");
  }
  m_open = false;
  m_heldBack = 0;
}
