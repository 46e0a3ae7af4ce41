// What the partitions dialog derives from a level and the router model: the controller end of
// a range, the signal types a model offers, and the checks of a typed level and of a level's
// ranges against the model before the levels are written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "OmniConfig/Core/RouterConfigDoc.h"
#include "OmniConfig/Core/RouterModels.h"

namespace lx::omniconfig {

struct SignalType {
  std::uint32_t code;
  const char* name;
};
// The signal types in the order they are offered.
std::span<const SignalType> SignalTypes();
// The name of a signal type code, "unknown" for a code not listed.
std::string SignalTypeName(std::uint32_t code);

inline constexpr std::uint32_t kMaxLevelNumber = 250;
inline constexpr std::uint32_t kSerialProtocolWithoutMonitors = 10;

// The last controller number of a range: mono audio (types 7 and 10) counts two channels a
// port. A range that is empty or starts at 0 ends where it starts.
std::uint32_t ControllerEnd(std::uint32_t physicalStart, std::uint32_t physicalEnd,
                            std::uint32_t controllerStart, std::uint32_t signalType);
// On machine-control routers other than the combined ones the outputs follow the inputs.
bool OutputsFollowInputs(std::uint32_t productId);
// The codes a model offers, in the table's order; the card's serial control protocol 10 has
// no monitor levels.
std::vector<std::uint32_t> OfferedSignalTypes(std::uint32_t productId, std::uint32_t protocol);
// "Error: Max level value is 250" for a typed level above 250 other than 254; empty otherwise.
std::string CheckLevelNumber(std::uint32_t level);
// The first fault of a used level against the model: a level number it cannot have, a range
// that starts at 0, ends before it starts or passes the frame's inputs or outputs. Empty
// when the level may be written.
std::string CheckPartition(const RouterPartition& partition, const RouterModel& model);

}  // namespace lx::omniconfig
