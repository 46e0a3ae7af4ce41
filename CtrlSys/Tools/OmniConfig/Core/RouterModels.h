// The sizes and abilities of the router models, by the product id the card reports. The
// views take their limits, tabs and columns from here; nothing of it is read from the card.
#pragma once

#include <cstdint>
#include <span>

namespace lx::omniconfig {

struct RouterModel {
  std::uint32_t productId = 0;
  std::uint32_t physicalInputs = 0, controllerInputs = 0;
  std::uint32_t physicalOutputs = 0, controllerOutputs = 0;
  std::uint32_t inputMonitors = 0, outputMonitors = 0;
  std::uint32_t levels = 0;
  std::uint32_t machineControlPorts = 0;
  bool mono = false;            // switches the two channels of an audio port apiece
  bool machineControl = false;  // a machine-control router
};

// The models in table order, without the empty model.
std::span<const RouterModel> RouterModels();
// The model of `productId`; the empty model (every count 0, no ability) for an id not known,
// 255 (none read) among them.
const RouterModel& FindRouterModel(std::uint32_t productId);
// Models whose machine-control ports follow their X-Y ports (65, 78 and 102), whatever the
// table says of them.
bool IsCombinedRouter(std::uint32_t productId);
// The frames of 71 to 77 and 79, whose serial line takes no salvo.
bool IsLx32Family(std::uint32_t productId);

}  // namespace lx::omniconfig
