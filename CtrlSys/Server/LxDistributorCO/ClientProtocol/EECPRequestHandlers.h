// The handlers of the client protocol's requests, one per row of EECPRequests.def, each in the
// file of its group. A handler answers the request itself (normally with one reply); it may
// throw lx::eecp::DecodeError for a body its counts do not fit.
#pragma once

#include "EECPProtocol.h"

namespace lx::eecp::server {

#define LX_EECP_REQUEST(code, name, standby, text) void Parse##name(CEECPProtocol& connection, const lx::lxep::LxepMessage& message);
#include "EECPRequests.def"
#undef LX_EECP_REQUEST

}  // namespace lx::eecp::server
