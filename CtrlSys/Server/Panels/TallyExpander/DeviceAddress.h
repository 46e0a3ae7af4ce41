// Where a tally expander is: the address its control point's setup parameters give, and whether
// it answers there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Interfaces/LXLOCALDBOBJLib.h"

class CLogFileManager2;

namespace lx::panel::tallyexp {

// The address in setup parameters ("E,192.168.1.40": a dotted IPv4 address from the third
// character on, nothing else); nullopt for anything else, so that no text of the database ends
// up in a connection or a log file name unchecked.
std::optional<std::uint32_t> AddressFromSetupParams(const std::string& setupParams);

// The address of a control point's expander, read through the local database object; nullopt
// (logged) when the control point has no usable address.
std::optional<std::uint32_t> ResolveAddress(ILxLocalDB6Itf* localDb, std::int32_t controlPoint, CLogFileManager2* log);

// Whether the device answers within the time-out: an ICMP echo where this host allows one, a
// TCP connection to the device's port where it allows no ICMP socket.
bool IsReachable(std::uint32_t address, std::uint16_t port, std::uint32_t timeoutMs);

}  // namespace lx::panel::tallyexp
