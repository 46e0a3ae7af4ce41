// Whether something on this host takes TCP connections on a port.
#pragma once

#include <cstdint>

namespace lx {

// True when a connection to 127.0.0.1:port is accepted (it is closed again at once).
bool IsLocalTcpPortOpen(std::uint16_t port);

}  // namespace lx
