// The computer name: this host's name without its domain part, as the system reports its host
// to peers and writes it into process records.
#pragma once

#include <string>

namespace lx {

// The host name up to its first '.', in the case it was configured; empty when it cannot be read.
std::string GetComputerName();

}  // namespace lx
