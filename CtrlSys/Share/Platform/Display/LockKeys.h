// The keyboard's Caps, Num and Scroll Lock states as an X display shows them on its
// indicators.
#pragma once

#include <optional>

namespace lx {

struct LockKeyStates {
  bool caps = false;
  bool num = false;
  bool scroll = false;
};

// `x11Display` is the Xlib display connection the program's windows use (the GUI toolkit
// gives it); nullopt without one (an offscreen or Wayland session).
std::optional<LockKeyStates> ReadLockKeys(void* x11Display);

}  // namespace lx
