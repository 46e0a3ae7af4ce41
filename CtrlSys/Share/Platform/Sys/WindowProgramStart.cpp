/*
 * Decides before a window program starts whether it must end at once, and with which exit code.
 * CheckWindowProgramStart strips the window system's options, lets CheckCommandLine judge the
 * rest, and only then asks MissingDisplay whether a display can be reached. MissingDisplay takes
 * command-line options ahead of environment variables, then probes the local X socket or looks for
 * the Wayland one. The option tables must be right about which options take a value, or that value
 * would be judged as the program's own argument.
 */
#include "Platform/Sys/WindowProgramStart.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lx {

namespace {

// The options the window system takes from a program's command line, with one or two dashes.
constexpr std::array kOptionsWithValue = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                          "qwindowtitle", "qwindowicon", "geometry", "title", "icon", "display", "name",
                                          "visual", "style", "stylesheet", "session", "qmljsdebugger"};
constexpr std::array kOptionsAlone = {"reverse", "widgetcount", "testability", "nograb", "dograb", "sync"};

// An argument without a dash gives an empty view, as do "-" and "--" alone, so callers can take
// empty as "not an option".
std::string_view WithoutDashes(std::string_view argument) {
  if (argument.starts_with("--")) return argument.substr(2);
  if (argument.starts_with('-')) return argument.substr(1);
  return {};
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The value of the last "-<name> value" (or "-<name>=value") on the command line; "" when none.
std::string OptionValue(int argc, char** argv, std::string_view name) {
  std::string value;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = WithoutDashes(argv[i]);
    if (option == name && i + 1 < argc) {
      // The increment steps over the value, so that it is not read as an option itself.
      value = argv[++i];
    } else if (option.starts_with(name) && option.size() > name.size() && option[name.size()] == '=') {
      value = std::string(option.substr(name.size() + 1));
    }
  }
  return value;
}

// Whether something answers on the local socket of X display `number` (the abstract name first,
// as the X server offers both, then the file).
bool LocalXServerAnswers(const std::string& number) {
  const std::string path = "/tmp/.X11-unix/X" + number;
  for (const bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name begins with a zero byte, so the path is copied in one byte later. Its
    // length is part of the name, which is why the length below covers just the bytes used and not
    // the whole structure.
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool answered = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    if (answered) return true;
  }
  return false;
}

// Why the X display `display` cannot be used; nothing when it can, or when it is on another host
// (which only the window system itself can find out).
std::optional<std::string> XDisplayProblem(const std::string& display) {
  if (display.empty()) return "no display to open the window on (DISPLAY is not set)";
  const std::size_t colon = display.rfind(':');
  if (colon == std::string::npos) return "the display \"" + display + "\" is not a display name";
  const std::string host = display.substr(0, colon);
  if (!host.empty() && host != "unix") return std::nullopt;
  // For ":0.1" the colon is at 0 and the dot at 2, which leaves "0". Without a dot the count
  // becomes huge, and substr stops at the end of the string.
  const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    return "the display \"" + display + "\" is not a display name";
  }
  if (LocalXServerAnswers(number)) return std::nullopt;
  return "no display server answers on the display " + display;
}

bool WaylandDisplayThere() {
  const std::string runtime = Environment("XDG_RUNTIME_DIR");
  if (runtime.empty()) return false;
  const std::string name = Environment("WAYLAND_DISPLAY");
  const std::string path = !name.empty() && name.front() == '/' ? name : runtime + "/" + (name.empty() ? "wayland-0" : name);
  // Tests only that the path exists; nothing connects to it. With XDG_RUNTIME_DIR as
  // /run/user/1000 and no WAYLAND_DISPLAY, the path is /run/user/1000/wayland-0.
  return ::access(path.c_str(), F_OK) == 0;
}

}  // namespace

bool IsWindowSystemOption(std::string_view argument, bool* takesValue) {
  const std::string_view option = WithoutDashes(argument);
  if (takesValue != nullptr) *takesValue = false;
  if (option.empty()) return false;
  for (const char* name : kOptionsAlone) {
    if (option == name) return true;
  }
  for (const std::string_view name : kOptionsWithValue) {
    if (option == name) {
      if (takesValue != nullptr) *takesValue = true;
      return true;
    }
    // The character after the name must be '=', so "stylesheet=a" does not match "style" and goes
    // on to its own entry. The value sits in the same argument, so takesValue stays false.
    if (option.starts_with(name) && option.size() > name.size() && option[name.size()] == '=') return true;
  }
  return false;
}

std::optional<std::string> MissingDisplay(int argc, char** argv) {
  std::string platforms = OptionValue(argc, argv, "platform");
  if (platforms.empty()) platforms = Environment("QT_QPA_PLATFORM");
  std::string display = OptionValue(argc, argv, "display");
  if (display.empty()) display = Environment("DISPLAY");
  // The platforms are tried in their order ("wayland;xcb"); the default is X, or also Wayland in
  // a Wayland session.
  std::optional<std::string> problem;
  std::size_t start = 0;
  // Runs at least once, so an empty list is tried as the default platform. "wayland;xcb" gives
  // "wayland" and start 8, then "xcb" and start npos, which ends the loop.
  do {
    const std::size_t end = platforms.find(';', start);
    std::string platform = platforms.substr(start, end == std::string::npos ? std::string::npos : end - start);
    platform = platform.substr(0, platform.find(':'));  // "name:option=value"
    start = end == std::string::npos ? std::string::npos : end + 1;
    const bool x = platform.empty() || platform == "xcb";
    const bool wayland = platform.starts_with("wayland") || (platform.empty() && Environment("XDG_SESSION_TYPE") == "wayland");
    if (!x && !wayland) return std::nullopt;  // offscreen, a frame buffer, ...: no display server needed
    if (wayland && WaylandDisplayThere()) return std::nullopt;
    if (x) {
      // Replaces a Wayland problem noted earlier, while the branch below writes only when none is
      // noted, so the X reason is the one reported when both fail.
      problem = XDisplayProblem(display);
      if (!problem) return std::nullopt;
    } else if (!problem) {
      problem = "no Wayland display to open the window on (WAYLAND_DISPLAY)";
    }
  } while (start != std::string::npos);
  return problem;
}

std::optional<int> CheckWindowProgramStart(int argc, char** argv, const CommandLineRules& rules) {
  std::vector<char*> own{argc > 0 ? argv[0] : nullptr};
  for (int i = 1; i < argc; ++i) {
    bool takesValue = false;
    if (IsWindowSystemOption(argv[i], &takesValue)) {
      // Skips the value too, so that "-style Fusion" leaves neither word for CheckCommandLine. If
      // the value is missing, i passes argc and the loop ends.
      if (takesValue) ++i;
      continue;
    }
    own.push_back(argv[i]);
  }
  if (const std::optional<int> answered = CheckCommandLine(static_cast<int>(own.size()), own.data(), rules)) {
    return answered;
  }
  // Gets the full command line, since own no longer holds -platform and -display.
  const std::optional<std::string> missing = MissingDisplay(argc, argv);
  if (!missing) return std::nullopt;
  const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
  std::fprintf(stderr, "%s: %s\n", program.c_str(), missing->c_str());
  return kExitNoDisplay;
}

}  // namespace lx
