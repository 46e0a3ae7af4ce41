/*
 * Decides whether a block is due by comparing it with a stored copy and its send time.
 */
#include "ResendShadow.h"

#include <algorithm>

#include "Platform/Sys/TickCount.h"

namespace lx::panel {

bool CResendShadow::Due(std::span<const std::uint8_t> current) {
  const std::uint32_t now = GetTickCount();
  const bool changed = !m_sent || !std::equal(current.begin(), current.end(), m_copy.begin(), m_copy.end());
  // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
  if (!changed && now - m_lastSend <= kResendMs) return false;
  m_sent = true;
  m_lastSend = now;
  m_copy.assign(current.begin(), current.end());
  return true;
}

}  // namespace lx::panel
