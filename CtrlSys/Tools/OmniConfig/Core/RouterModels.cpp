#include "OmniConfig/Core/RouterModels.h"

#include <algorithm>
#include <array>

namespace lx::omniconfig {

namespace {

constexpr std::array kModels = {
#define ROUTER_MODEL(id, pin, cin, pout, cout, inMon, outMon, levels, mcPorts, mono, mc) \
  RouterModel{id, pin, cin, pout, cout, inMon, outMon, levels, mcPorts, mono, mc},
#include "OmniConfig/Core/RouterModels.def"
#undef ROUTER_MODEL
};

constexpr RouterModel kNoModel{};

}  // namespace

std::span<const RouterModel> RouterModels() { return kModels; }

const RouterModel& FindRouterModel(std::uint32_t productId) {
  const auto it = std::ranges::find(kModels, productId, &RouterModel::productId);
  return it == kModels.end() ? kNoModel : *it;
}

bool IsCombinedRouter(std::uint32_t productId) {
  return productId == 65 || productId == 78 || productId == 102;
}

bool IsLx32Family(std::uint32_t productId) {
  return (productId >= 71 && productId <= 77) || productId == 79;
}

}  // namespace lx::omniconfig
