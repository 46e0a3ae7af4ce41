// What a program with a window checks before it makes its application object: its command line,
// where the window system's own options are left for the window system, and that there is a
// display to open the window on. Without a display the window system would end the program with
// an abort; this says so in one line instead, and the command line is answered even then.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Sys/ProgramUsage.h"

namespace lx {

inline constexpr int kExitNoDisplay = 1;

// Whether `argument` is one of the window system's own options; `takesValue` tells whether the
// argument after it is its value ("-style Fusion"; "-style=Fusion" carries its own).
bool IsWindowSystemOption(std::string_view argument, bool* takesValue = nullptr);

// Why no window can be opened with this command line and environment (the platform chosen by
// "-platform" or QT_QPA_PLATFORM, the display by "-display", DISPLAY or WAYLAND_DISPLAY), as a
// sentence; nothing when a display is there, or when the platform needs none.
std::optional<std::string> MissingDisplay(int argc, char** argv);

// The exit code when the program must end now: the usage for a help request (0), the refusal of
// what `rules` do not take (kExitUsage), or "<program>: <why no window can be opened>"
// on standard error (kExitNoDisplay). Nothing when the program goes on.
std::optional<int> CheckWindowProgramStart(int argc, char** argv, const CommandLineRules& rules);

}  // namespace lx
