// The local database object with devices, level sets and levels given by the test instead of a
// database (only the lookups the device-logic processor makes).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"

struct LocalDbScript {
  struct Device {
    std::int32_t levelSet = 0;
    std::vector<std::int32_t> sourceLevels;
    std::vector<std::int32_t> destinationLevels;
  };
  std::map<std::int32_t, Device> devices;
  // Level set -> its levels with their selection indexes, in the order they are listed.
  std::map<std::int32_t, std::vector<tagLEVELINFO>> levelSets;
};

ComPtr<ILxLocalDB6Itf> MakeScriptedLocalDb(LocalDbScript script);
