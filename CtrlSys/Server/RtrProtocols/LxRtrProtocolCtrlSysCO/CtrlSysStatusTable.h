// How the status of one exchange with the peer control system becomes an LxStatus, with the
// line it leaves in the plug-in's log ("LXEP Error (<address>): <text>") and whether it counts
// as a communication error.
#pragma once

#include <cstdint>

#include "Interfaces/LxTypes.h"

namespace lx::ctrlsys {

struct ExchangeMapping {
  LxStatus result;
  const char* text;        // nullptr: no line
  LxLocalLogMode level;
  bool counted;
};

ExchangeMapping MapExchangeStatus(std::int32_t status);

}  // namespace lx::ctrlsys
