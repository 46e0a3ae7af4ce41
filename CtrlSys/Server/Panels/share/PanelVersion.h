// A software version a panel reports: the software number (four BCD digits), then three
// two-digit parts.
#pragma once

#include <array>
#include <cstdint>

namespace lx::panel {

using PanelVersion = std::array<std::int32_t, 4>;

}  // namespace lx::panel
