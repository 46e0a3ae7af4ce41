/*
 * Keeps the next pause between calls, doubling it up to a cap.
 */
#include "Platform/Sys/RestartBackOff.h"

#include <algorithm>

namespace lx {

std::chrono::seconds RestartBackOff::Next(std::chrono::steady_clock::duration ranFor) {
  if (ranFor >= m_settings.steadyRun || m_next.count() == 0) m_next = m_settings.first;
  const std::chrono::seconds pause = std::min(m_next, m_settings.longest);
  // With first 1 and longest 5, quick failures pause 1, 2, 4, 5, 5.
  m_next = std::min(m_next * 2, m_settings.longest);
  return pause;
}

}  // namespace lx
