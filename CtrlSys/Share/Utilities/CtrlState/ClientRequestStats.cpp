#include "Utilities/CtrlState/ClientRequestStats.h"

namespace {
constexpr std::uint32_t kIntervalsPerMean = 25;
}

LxControllerClientRequestStats::LxControllerClientRequestStats(std::uint32_t now) : m_lastRequest(now) {}

void LxControllerClientRequestStats::RecordRequest(std::uint32_t now) {
  ++m_count;
  m_sum += now - m_lastRequest;  // tick counts wrap; unsigned subtraction stays right
  m_lastRequest = now;
  if (m_count <= kIntervalsPerMean) return;
  const std::uint64_t mean = m_sum / m_count;
  const std::uint64_t expected = m_expectedInterval;
  // A client that asks more often than expected is re-based too, so that a fast client that stops
  // is noticed after six of its own intervals rather than six of the initial 10 s.
  if (mean * 5 > expected * 6 || mean * 6 < expected * 5) {
    m_expectedInterval = static_cast<std::uint32_t>(mean);
    m_sum = 0;
    m_count = 1;
  }
}
