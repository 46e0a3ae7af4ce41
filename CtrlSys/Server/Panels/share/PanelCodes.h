// The message codes of the panel protocol, by name.
#pragma once

#include <cstdint>

namespace lx::panel {

enum PanelCode : std::uint16_t {
#define LX_PANEL_CODE(name, value, fromPanel) name = value,
#include "PanelCodes.def"
#undef LX_PANEL_CODE
};

}  // namespace lx::panel
