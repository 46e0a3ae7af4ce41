// The sizes and counts the bus layer keeps to, and the daemon limits that go with them.
#pragma once

#include <cstddef>
#include <string>

namespace lx::bus {

// The largest call or reply the layer sends, measured as the most its values can take on the
// wire (Marshal.h WireBound). Larger ones are refused before they are sent
// (RPC_E_MESSAGE_TOO_LARGE): the daemon would drop the connection of a process that sent more
// than its max_message_size.
inline constexpr std::size_t kMaxMessageBytes = 64u << 20;

// The <limit> elements of a bus daemon configuration, from BusLimits.def, one per line.
std::string DaemonLimitsXml(const std::string& indent);

}  // namespace lx::bus
