// lx::net::SharedIoContext: the one loop of a process that the blocking links (TcpLink,
// UdpLink) share, so that a program with many links runs one network thread, not one per link.
// It starts with its first use and runs until the process ends.
#pragma once

#include "Platform/Net/IoContext.h"

namespace lx::net {

IoContext& SharedIoContext();

}  // namespace lx::net
