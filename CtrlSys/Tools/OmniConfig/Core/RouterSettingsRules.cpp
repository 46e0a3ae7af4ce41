#include "OmniConfig/Core/RouterSettingsRules.h"

#include <algorithm>

#include "OmniConfig/Core/DeviceTypeNames.h"
#include "OmniConfig/Core/TextFiles.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kNoIndexA = 0, kNoIndexB = 255;
constexpr const char* kFieldFaults[] = {
    "Unable to write Expansion index. Index must be between 0 and 255.",
    "Unable to write Expansion information.\nInvalid Local Input Start.",
    "Unable to write Expansion information.\nInvalid Local Input End.",
    "Unable to write Expansion information.\nInvalid Local Output Start.",
    "Unable to write Expansion information.\nInvalid Local Output End."};

std::string RangeFault(const char* what, std::uint32_t start, std::uint32_t end,
                       std::uint32_t count) {
  if (start >= 1 && start <= end && end <= count) return {};
  return std::string("Unable to write Expansion information.\nLocal ") + what +
         " must lie within 1 - " + std::to_string(count) + ", the start not after the end.";
}

}  // namespace

bool ExpansionPossible(const RouterModel& model) {
  return model.physicalInputs != model.controllerInputs ||
         model.physicalOutputs != model.controllerOutputs;
}

std::string BuildExpansion(const ExpansionEntry& entry, const RouterModel& model,
                           std::uint32_t readIndex, ExpansionSettings& settings) {
  if (!ExpansionPossible(model)) {
    settings = {kMainStandalone, readIndex, 1, model.physicalInputs, 1, model.physicalOutputs, 0};
    return {};
  }
  const bool standalone = entry.mode == kMainStandalone;
  const std::array<std::uint32_t, 5> defaults{1, 1, model.physicalInputs, 1,
                                              model.physicalOutputs};
  std::array<std::uint32_t, 5> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string& text = entry.fields[i];
    values[i] = text.empty() ? 0 : TextToUInt(text);
    const bool missing = text.empty() || (i == 0 && (values[i] == kNoIndexA || values[i] == kNoIndexB));
    if (missing && !standalone) return kFieldFaults[i];
    if (missing) values[i] = defaults[i];
  }
  std::string fault = RangeFault("inputs", values[1], values[2], model.controllerInputs);
  if (fault.empty()) fault = RangeFault("outputs", values[3], values[4], model.controllerOutputs);
  if (!fault.empty()) return fault;
  settings = {entry.mode, values[0], values[1], values[2], values[3], values[4],
              entry.preSwitch ? 1u : 0u};
  return {};
}

std::string CheckCardAddress(const std::array<std::uint8_t, 4>& a) {
  if (a == std::array<std::uint8_t, 4>{255, 255, 255, 255}) {
    return "Unable to write IP data. IP address is an invalid address.";
  }
  if (a[0] == 192 && a[1] == 168 && a[2] == 101) {
    return "Unable to write IP data. IP address is in a restricted address range "
           "192.168.101.xxx";
  }
  return {};
}

std::string UnsupportedRouterText(const CardIdentity& card, std::uint32_t control1Protocol) {
  constexpr std::array<std::uint32_t, 6> kCardTypes{263, 353, 374, 529, 666, 833};
  constexpr std::uint32_t kHybridCard = 833, kUtahProtocol = 2;
  const auto id = card.productId;
  if (std::find(kCardTypes.begin(), kCardTypes.end(), card.controlCardType) == kCardTypes.end()) {
    return "This Control Card Type is not supported. \n\n Use OmniDiag instead.";
  }
  const std::string model = DeviceTypeName(id);
  if (id == 64 || id == 12) return model + " router is not supported. \n\n Please use OmniDiag instead.";
  if (card.controlCardType == kHybridCard) {
    return model + " Hybrid Router is not supported. \n\n Please use DVQ instead.";
  }
  if (control1Protocol == kUtahProtocol && (id == 98 || id == 69)) {
    return model + " router is not supported under the Utah protocol. \n";
  }
  return {};
}

}  // namespace lx::omniconfig
