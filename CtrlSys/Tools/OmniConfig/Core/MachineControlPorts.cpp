/*
 * Supplies the port type table, checks a typed take delay and builds the text for a read without
 * ports. CheckTakeDelay returns 0 frames along with a fault, so callers must test `fault` before
 * they use `frames`.
 */
#include "OmniConfig/Core/MachineControlPorts.h"

#include <cerrno>
#include <cstdlib>

#include "OmniConfig/Core/RouterModels.h"

namespace lx::omniconfig {

namespace {

// PortTypeText uses the value as the index, so each row must stay at the position of its value.
constexpr PortType kPortTypes[] = {
    {0, "207M Dynamic", "Set As Dynamic"},       {1, "RS232 DTE", "Set As DTE"},
    {2, "RS232 DCE", "Set As DCE"},              {3, "207M Master", "Set As Master"},
    {4, "207M Slave", "Set As Slave"},           {5, "207M Controlling", "Set As Controlling"},
    {6, "207M Controlled", "Set As Controlled"},
};

}  // namespace

std::span<const PortType> PortTypes() { return kPortTypes; }

std::string PortTypeText(std::uint32_t value) {
  return value < std::size(kPortTypes) ? kPortTypes[value].text : "UNKNOWN";
}

TakeDelayCheck CheckTakeDelay(const std::string& text) {
  if (text.empty()) return {};
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so it must be 0 before the
  // call.
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  // An `end` still at the start means no digits, and a character left at `end` means trailing
  // text: "12a" is refused for its "a".
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < 0 || value > kMaxTakeDelay) {
    const std::string shown = errno == 0 && end != text.c_str() ? std::to_string(value) : text;
    return {0, "The Take Delay value:  " + shown + " is out of range.\n"
               "Valid values are from 0 - 125.\n\nCancelling write..."};
  }
  return {static_cast<std::uint32_t>(value), {}};
}

std::string NoPortsText(std::uint32_t productId) {
  std::string text = "Command succeeded, but no ports were returned.\n";
  if (IsCombinedRouter(productId)) text += "The router control software may need to be updated.";
  return text;
}

}  // namespace lx::omniconfig
