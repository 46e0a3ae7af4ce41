/*
 * Two constant tables, filled from .def lists at compile time, lead from a type byte to a tag and
 * from a tag to a model value. Both lookups scan from the front, so the first match wins; a miss
 * gives "" or 0.
 */
#include "PanelModels.h"

#include <string_view>

namespace lx::panel {

namespace {

struct TypeCode {
  std::uint8_t code;
  std::string_view tag;
};
constexpr TypeCode kTypeCodes[] = {
#define LX_PANEL_TYPE_CODE(code, tag) {code, tag},
#include "PanelTypeCodes.def"
#undef LX_PANEL_TYPE_CODE
};

struct Model {
  std::string_view tag;
  std::int32_t model;
};
constexpr Model kModels[] = {
#define LX_PANEL_MODEL(tag, model) {tag, model},
#include "PanelModels.def"
#undef LX_PANEL_MODEL
};

}  // namespace

std::string ModelTagForTypeCode(std::uint8_t typeCode) {
  for (const TypeCode& entry : kTypeCodes) {
    if (entry.code == typeCode) return std::string(entry.tag);
  }
  return {};
}

std::int32_t PanelModelForTag(const std::string& tag) {
  for (const Model& entry : kModels) {
    if (entry.tag == tag) return entry.model;
  }
  return 0;
}

}  // namespace lx::panel
