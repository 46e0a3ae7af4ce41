/*
 * Reads the lock states from the X server's named keyboard indicators, with a separate query for
 * each key.
 */
#include "Platform/Display/LockKeys.h"

#include <X11/XKBlib.h>

namespace lx {

namespace {

bool IndicatorOn(Display* display, const char* name) {
  Bool on = False;
  // True looks up existing atoms only, so a name the server does not know yields None and reads as
  // off.
  const Atom atom = XInternAtom(display, name, True);
  return atom != None && XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr) &&
         on;
}

}  // namespace

std::optional<LockKeyStates> ReadLockKeys(void* x11Display) {
  auto* display = static_cast<Display*>(x11Display);
  if (!display) return std::nullopt;
  return LockKeyStates{IndicatorOn(display, "Caps Lock"), IndicatorOn(display, "Num Lock"),
                       IndicatorOn(display, "Scroll Lock")};
}

}  // namespace lx
