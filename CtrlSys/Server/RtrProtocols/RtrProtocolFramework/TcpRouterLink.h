// CTcpRouterLink: the TCP connection of a plug-in to its router, the network layer's blocking
// link on the process's shared loop.
#pragma once

#include "Platform/Net/TcpLink.h"

namespace lx::rtrprotocol {

using CTcpRouterLink = lx::net::TcpLink;

}  // namespace lx::rtrprotocol
