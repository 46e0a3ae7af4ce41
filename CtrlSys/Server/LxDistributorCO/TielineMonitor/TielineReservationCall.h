// What one reservation call stored and what it displaced, so that a failing call undoes
// exactly its own work.
#pragma once

#include <vector>

#include "TielineMonitor.h"

namespace lx::tieline {

struct CLxTielineMonitor::CallRecord {
  std::vector<GUID> stored;                    // reservations and placeholders this call stored
  bool inFlight = false;                       // the caller sends the route's hops itself
  std::vector<TielineReservation> displaced;   // reservations it removed to reuse their path
};

}  // namespace lx::tieline
