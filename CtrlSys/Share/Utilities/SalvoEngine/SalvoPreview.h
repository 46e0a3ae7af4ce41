// The checks of a salvo preview: what would stop a take or a lock/protect entry if the salvo
// ran now, from queries of the device-control interface alone.
#pragma once

#include <string>
#include <vector>

#include "Utilities/SalvoEngine/SalvoEvent.h"

namespace lx::salvo {

// Lock/protect entries: an item an entry releases (a force release, or a release of the
// event's own lock) joins `released`; items held against the entry give a line each.
void CheckLockProtect(const SalvoContext& context, const std::vector<LxLPRSetData>& entries, ReleasedItems& released,
                      std::vector<std::string>* lines);

// Takes to `dstDevice`: destinations whose status is an error, then destinations and sources
// held against the event's user (unless an earlier line released them).
void CheckTakes(const SalvoContext& context, std::int32_t dstDevice, const std::vector<LxDevTakeData2>& takes,
                const ReleasedItems& released, std::vector<std::string>* lines);

}  // namespace lx::salvo
