// The modes of a data router's machine-control ports as the port setup view offers them, the
// take delay it checks before writing, and its texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lx::omniconfig {

struct PortType {
  std::uint32_t value;
  const char* text;     // the "Type" column
  const char* command;  // the menu's command
};
// 207M Dynamic, RS232 DTE, RS232 DCE, 207M Master, Slave, Controlling, Controlled (0 to 6).
std::span<const PortType> PortTypes();
// The type's text; "UNKNOWN" for another value.
std::string PortTypeText(std::uint32_t value);

inline constexpr std::uint32_t kMaxTakeDelay = 125;  // frames
// The take delay typed: empty is 0; otherwise an integer within 0 to 125, or the message why
// nothing is written.
struct TakeDelayCheck {
  std::uint32_t frames = 0;
  std::string fault;
};
TakeDelayCheck CheckTakeDelay(const std::string& text);

inline constexpr const char* kUnwrittenPortEdits =
    "You have not written your changes to the router ('Write' button).\n"
    "If you continue, all edits will be lost!\n"
    "Select 'Cancel' to exit, keeping changes.\n"
    "Select 'OK' to continue.  All changes will be lost!";
inline constexpr const char* kNoPortChanges =
    "You have not made any changes to the configuration.\n"
    "Select 'OK' to continue anyway.\n"
    "Select 'Cancel' to exit this command.";
// After a read that found no ports; the routers that combine machine control with other
// levels may need new control software for it.
std::string NoPortsText(std::uint32_t productId);

}  // namespace lx::omniconfig
