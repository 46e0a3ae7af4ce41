// The rows the router server is built from: the control points of this host (table
// ControlPoint) and the routers each one controls (table RouterControl).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"

class CLogFileManager2;
struct IUnknown;

struct ControlPointRow {
  std::int32_t id = 0;
  std::string setupParams;
  std::string description;
};

struct RouterControlRow {
  static constexpr std::int32_t kPrimary = 1;
  static constexpr std::int32_t kSecondary = 2;

  std::int32_t routerId = 0;
  std::int32_t protocol = 0;
  std::string controlParams;
  std::int32_t controlMode = 0;
};

// The control points of the host's first Host row, in the database's order; reading stops at
// the first row that cannot be read. The database's status (80 when there is none).
LxStatus ReadControlPointRows(IUnknown* database, std::vector<ControlPointRow>* rows, CLogFileManager2* log);

// The RouterControl rows of one control point; rows of an unknown control mode are logged and
// dropped. The database's status (80 when there is none).
LxStatus ReadRouterControlRows(IUnknown* database, std::int32_t controlPointId, std::vector<RouterControlRow>* rows,
                               CLogFileManager2* log);
