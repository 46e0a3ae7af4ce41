// CSalvoConfirmation: salvo buttons that ask for a second press. A first press arms the salvo
// (its buttons are lit while it is armed); a second press of it more than the debounce time
// later runs it, one within the debounce time arms it again from then; periodic posts drop a
// salvo left armed for the time-out. With either setting below 1 a press runs its salvo at once.
// A press of another salvo while one is armed is ignored, or, where the model says so, arms
// that one instead. Not locked: its model calls it under the panel lock.
#pragma once

#include <cstdint>
#include <optional>

namespace lx::panel {

class CSalvoConfirmation {
 public:
  enum class OtherSalvo { kIgnored, kArmsIt };

  // The debounce in milliseconds, the time-out as a count of periodic posts.
  void SetTimes(std::int32_t debounceMs, std::int32_t timeoutPosts);
  void SetOtherSalvo(OtherSalvo rule) { m_otherSalvo = rule; }
  // A press of `salvo`'s button: the salvo to run now, none while it waits for its second press.
  std::optional<std::int32_t> Press(std::int32_t salvo);
  // One periodic post.
  void CountPost();
  // The armed salvo, 0 for none.
  std::int32_t Armed() const { return m_armed; }

 private:
  void Arm(std::int32_t salvo);

  std::int32_t m_debounceMs = 0;
  std::int32_t m_timeoutPosts = 0;
  OtherSalvo m_otherSalvo = OtherSalvo::kIgnored;
  std::int32_t m_armed = 0;
  std::uint32_t m_armedAt = 0;
  std::int32_t m_posts = 0;
};

}  // namespace lx::panel
