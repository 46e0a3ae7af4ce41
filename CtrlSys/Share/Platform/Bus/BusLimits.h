// The sizes and counts the bus layer keeps to, and the daemon limits that go with them.
#pragma once

#include <cstddef>
#include <string>

namespace lx::bus {

// The largest message a bus daemon accepts unless its configuration says otherwise. Whether the
// bus in use was configured with a larger limit cannot be asked of the daemon, so the layer keeps
// to this one on every bus.
inline constexpr std::size_t kDaemonDefaultMaxMessageBytes = 32u << 20;
// Room for a message's header (path, interface, member, names, signature) beside its values.
inline constexpr std::size_t kMessageHeaderRoom = 64u << 10;
// The largest call or reply the layer sends, measured as the most its values can take on the
// wire (Marshal.h WireBound). Larger ones are refused before they are sent
// (RPC_E_MESSAGE_TOO_LARGE): the daemon would drop the connection of a process that sent more
// than its max_message_size.
inline constexpr std::size_t kMaxMessageBytes = kDaemonDefaultMaxMessageBytes - kMessageHeaderRoom;

// The <limit> elements of a bus daemon configuration, from BusLimits.def, one per line.
std::string DaemonLimitsXml(const std::string& indent);

}  // namespace lx::bus
