// What the control database says of one physical level: its PhysLevel row, the devices wired to
// its ports (directly and through virtual-level groups) and its excluded crosspoints.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Interfaces/LxTypes.h"

class CLogFileManager2;
struct IUnknown;

struct RtrPortDeviceRow {
  std::int32_t deviceId = 0;
  std::int32_t vlid = 0;
  std::int32_t port = 0;
  std::int32_t direction = 0;  // 1 input, 2 output
};

struct RtrLvlConfig {
  std::int32_t routerId = 0;
  std::int32_t levelNumber = 0;
  std::int32_t inputStart = 0, inputEnd = -1, outputStart = 0, outputEnd = -1;
  // As stored: 1 kept in the server, 2 in the router, anything else nowhere.
  std::int32_t inputProtect = 0, inputLock = 0, outputProtect = 0, outputLock = 0;
  bool sharedControl = false;
  std::int32_t chopInterval = 0;
  std::int32_t signalType = 0;
  std::int32_t numVirtualXPTs = 0;
  std::int32_t defaultVirtualInput = 0;
  std::string name;
  std::vector<RtrPortDeviceRow> devices;
  std::set<std::pair<std::int32_t, std::int32_t>> excluded;
};

// Reads the level's configuration; the database routines' status (80 for no PhysLevel row).
// The name and the direct connections do not fail the read.
LxStatus ReadRtrLvlConfig(IUnknown* database, std::int32_t levelId, RtrLvlConfig& config, CLogFileManager2* log);

// The rows of the connections through virtual-level groups: each (device, group level, port,
// direction) once, then once more under every ancestor group of that level, breadth first.
void AddGroupConnectionRows(const std::vector<std::vector<std::int32_t>>& groupRows,
                            const std::vector<std::vector<std::int32_t>>& parentRows,
                            std::vector<RtrPortDeviceRow>& rows);
