// Panel models: the model tag a start-up message's type byte names, and the model value the
// management list gives for a tag. A tag is four characters ("4701", "TB16"); "" is no model.
#pragma once

#include <cstdint>
#include <string>

namespace lx::panel {

inline constexpr std::uint8_t kTypeCode4760 = 11;

// The model tag of a start-up type byte, "" for a byte that names none.
std::string ModelTagForTypeCode(std::uint8_t typeCode);
// The LxPanelModel value of a tag, 0 for an unknown tag.
std::int32_t PanelModelForTag(const std::string& tag);

}  // namespace lx::panel
