/*
 * Keeps at most one salvo armed: Arm stores it with the current tick and a zeroed post count,
 * Press runs it or arms again, and CountPost lets it expire.
 */
#include "SalvoConfirmation.h"

#include "Platform/Sys/TickCount.h"

namespace lx::panel {

void CSalvoConfirmation::SetTimes(std::int32_t debounceMs, std::int32_t timeoutPosts) {
  m_debounceMs = debounceMs;
  m_timeoutPosts = timeoutPosts;
}

std::optional<std::int32_t> CSalvoConfirmation::Press(std::int32_t salvo) {
  if (m_debounceMs < 1 || m_timeoutPosts < 1) return salvo;
  if (m_armed != 0 && m_armed == salvo) {
    // The unsigned difference stays right when the tick counter wraps; with a debounce of 300, a
    // press 300 ms later only re-arms, one at 301 ms runs.
    if (GetTickCount() - m_armedAt > static_cast<std::uint32_t>(m_debounceMs)) {
      m_armed = 0;
      return salvo;
    }
    Arm(salvo);  // pressed again too soon: the wait starts again
    return std::nullopt;
  }
  if (m_armed == 0 || m_otherSalvo == OtherSalvo::kArmsIt) Arm(salvo);
  return std::nullopt;
}

void CSalvoConfirmation::CountPost() {
  if (m_armed != 0 && ++m_posts >= m_timeoutPosts) m_armed = 0;
}

void CSalvoConfirmation::Arm(std::int32_t salvo) {
  m_armed = salvo;
  m_armedAt = GetTickCount();
  m_posts = 0;
}

}  // namespace lx::panel
