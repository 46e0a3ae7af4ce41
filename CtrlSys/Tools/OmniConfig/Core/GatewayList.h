// The card's gateway list over LXEP: read with request 8 (a count and four words per entry),
// written with request 7 (a count and five words per entry). An entry's address travels as
// its third word on both ways, a 32-bit number whose first byte is the most significant; the
// other words of a written entry are 0.
#pragma once

#include <vector>

#include "OmniConfig/Core/CardParameters.h"

namespace lx::omniconfig {

struct GatewaySettings {
  AddressBytes address{};
  bool operator==(const GatewaySettings&) const = default;
};

inline constexpr std::size_t kMaxGateways = 510;  // what one reply of 8192 bytes holds

// Appends the card's entries. A reply whose count its words cannot hold, or above 510, is
// invalid data (status 32) and appends nothing.
bool ReadGateways(CEnetConnLxep& conn, std::vector<GatewaySettings>& gateways,
                  CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
// One request of 1 to 510 entries; true only when the card answers overall status 0 and
// refuses no entry. An empty or longer list is refused without sending.
bool WriteGateways(CEnetConnLxep& conn, const std::vector<GatewaySettings>& gateways,
                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs);

}  // namespace lx::omniconfig
