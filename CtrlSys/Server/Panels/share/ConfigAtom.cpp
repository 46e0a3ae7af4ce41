#include "ConfigAtom.h"

#include <string_view>

namespace lx::panel {

namespace {

struct ButtonFunction {
  std::string_view word;
  std::int32_t tag;
  std::int32_t code;
  std::string_view writtenWord;
};

constexpr ButtonFunction kButtonFunctions[] = {
#define LX_BUTTON_FUNCTION(word, tag, code, written) {word, ConfigTag(tag), code, written},
#include "ButtonFunctions.def"
#undef LX_BUTTON_FUNCTION
};
static_assert(std::size(kButtonFunctions) == CConfigAtom::kButtonFunctionCount);

enum class Family { TakeMode, PanelMode, DisplayMode, JobRequired, ReleaseMode, PanelModel };

struct ConfigValue {
  Family family;
  std::string_view word;
  std::int32_t tag;
};

constexpr ConfigValue kConfigValues[] = {
#define LX_CONFIG_VALUE(family, word, tag) {Family::family, word, ConfigTag(tag)},
#include "ConfigValues.def"
#undef LX_CONFIG_VALUE
};

std::int32_t TagOf(Family family, const std::string& word) {
  for (const ConfigValue& value : kConfigValues) {
    if (value.family == family && value.word == word) return value.tag;
  }
  return 0;
}

std::string WordOf(Family family, std::int32_t tag) {
  for (const ConfigValue& value : kConfigValues) {
    if (value.family == family && value.tag == tag) return std::string(value.word);
  }
  return {};
}

const ButtonFunction* FindFunction(std::int32_t tag) {
  for (const ButtonFunction& function : kButtonFunctions) {
    if (function.tag == tag) return &function;
  }
  return nullptr;
}

constexpr std::int32_t kSemiAutomatic = ConfigTag("T_SA");
constexpr std::int32_t kManual = ConfigTag("T_MN");

}  // namespace

std::string TagText(std::int32_t tag) {
  if (tag == 0) return {};
  const auto value = static_cast<std::uint32_t>(tag);
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

std::int32_t CConfigAtom::GetButtonFunction(const std::string& word) {
  for (const ButtonFunction& function : kButtonFunctions) {
    if (function.word == word) return function.tag;
  }
  return kUserDefined;
}

std::int32_t CConfigAtom::ButtonFunctionCode(std::int32_t tag) {
  const ButtonFunction* function = FindFunction(tag);
  return function ? function->code : 0;
}

std::int32_t CConfigAtom::ButtonFunctionTagAt(std::int32_t order) {
  if (order < 0 || order >= kButtonFunctionCount) return kUserDefined;
  return kButtonFunctions[order].tag;
}

std::string CConfigAtom::ButtonFunctionText(std::int32_t tag) {
  const ButtonFunction* function = FindFunction(tag);
  return function ? std::string(function->writtenWord) : std::string();
}

std::int32_t CConfigAtom::GetTakeMode(const std::string& word) { return TagOf(Family::TakeMode, word); }

std::int32_t CConfigAtom::TakeModeIndex(std::int32_t tag) {
  return tag == kSemiAutomatic ? 1 : tag == kManual ? 2 : 0;
}

std::int32_t CConfigAtom::TakeModeFromIndex(std::int32_t index) {
  return index == 1 ? kSemiAutomatic : index == 2 ? kManual : ConfigTag("T_AU");
}

std::string CConfigAtom::TakeModeText(std::int32_t tag) { return WordOf(Family::TakeMode, tag); }
std::int32_t CConfigAtom::GetPanelMode(const std::string& word) { return TagOf(Family::PanelMode, word); }
std::string CConfigAtom::PanelModeText(std::int32_t tag) { return WordOf(Family::PanelMode, tag); }
std::int32_t CConfigAtom::GetDisplayMode(const std::string& word) { return TagOf(Family::DisplayMode, word); }
std::string CConfigAtom::DisplayModeText(std::int32_t tag) { return WordOf(Family::DisplayMode, tag); }
std::int32_t CConfigAtom::GetJobRequired(const std::string& word) { return TagOf(Family::JobRequired, word); }
std::string CConfigAtom::JobRequiredText(std::int32_t tag) { return WordOf(Family::JobRequired, tag); }
std::int32_t CConfigAtom::GetReleaseMode(const std::string& word) { return TagOf(Family::ReleaseMode, word); }
std::string CConfigAtom::ReleaseModeText(std::int32_t tag) { return WordOf(Family::ReleaseMode, tag); }
std::int32_t CConfigAtom::GetPanelModel(const std::string& word) { return TagOf(Family::PanelModel, word); }

std::optional<std::string> CConfigAtom::PanelModelText(std::int32_t tag) {
  if (tag != ConfigTag("4701") && tag != ConfigTag("4702") && tag != ConfigTag("4703")) return std::nullopt;
  return WordOf(Family::PanelModel, tag);
}

}  // namespace lx::panel
