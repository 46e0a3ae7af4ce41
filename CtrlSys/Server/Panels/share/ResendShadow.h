// CResendShadow: the resend rule of the label panels' messages and of what a master sends its
// expansions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace lx::panel {

// Send only what changed, and everything again after 5000 ms: Due is true when `current` differs
// from the copy last sent or more than 5000 ms passed since that send, and then renews the copy
// and the time. The first call is always due.
class CResendShadow {
 public:
  static constexpr std::uint32_t kResendMs = 5000;
  bool Due(std::span<const std::uint8_t> current);
  // The panel lost what it showed: the next Due is true.
  void Forget() { m_sent = false; }

 private:
  bool m_sent = false;
  std::uint32_t m_lastSend = 0;
  std::vector<std::uint8_t> m_copy;
};

}  // namespace lx::panel
