// For tests of windows in a real X display: Caps Lock locked or unlocked on the display
// $DISPLAY names, as the keyboard would. Include it last: Xlib's macros (None, Bool, Status)
// clash with names in other headers.
#pragma once

#include <X11/XKBlib.h>

namespace lx::testing {

// False when the display cannot be opened.
inline bool SetCapsLock(bool on) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace lx::testing
