// The serial control protocols of the card's Control 1 port: their names and what each lets
// the operator set.
#pragma once

#include <cstdint>
#include <string>

namespace lx::omniconfig {

struct SerialProtocol {
  std::uint32_t code = 0;
  bool baudSelectable = false;
  std::uint32_t defaultBaud = 0;  // baud index written when the baud is not selectable
  bool replySelectable = false;
  bool control1EnableSelectable = false;
  bool control2Selectable = false;
  std::uint32_t partitions = 0;
};

// The row of `code`; the default row (code 255) for a code without one.
const SerialProtocol& FindSerialProtocol(std::uint32_t code);
// "RBP", "ESBUS", ... "PROSAN" for codes 0 to 12, "unknown" for any other.
std::string SerialProtocolName(std::uint32_t code);

}  // namespace lx::omniconfig
