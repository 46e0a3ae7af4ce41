// The keyboard's Caps, Num and Scroll Lock states, as the X display the program runs on shows
// them on its indicators; unknown without one (Qt's offscreen platform, a Wayland session).
#pragma once

#include <optional>

namespace lx::omnidiag {

struct LockKeyStates {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

std::optional<LockKeyStates> ReadLockKeys();

}  // namespace lx::omnidiag
