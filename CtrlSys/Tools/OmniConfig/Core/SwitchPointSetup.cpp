#include "OmniConfig/Core/SwitchPointSetup.h"

#include <algorithm>
#include <initializer_list>

namespace lx::omniconfig {

namespace {

// Positions of the flags in an entry and the raw bit of each.
constexpr std::size_t kRaw = 0, kFrame = 1, kSd = 2, kBypass = 3, kReference2 = 4, kCrossfade = 5;
constexpr int kFrameBit = 5, kSdBit = 6, kBypassBit = 0, kReference2Bit = 1, kCrossfadeBit = 4;

bool In(std::uint32_t id, std::initializer_list<std::uint32_t> ids) {
  return std::ranges::find(ids, id) != ids.end();
}
bool IsLx32(std::uint32_t id) { return (id >= 71 && id <= 77) || id == 79; }
bool Reclocked(std::uint32_t id) { return In(id, {63, 65, 67, 78, 102}) || IsLx32(id); }
bool NoReference(std::uint32_t id) { return In(id, {63, 69, 96, 97, 98}); }

bool Set(SwitchPointEntry& entry, std::size_t flag, int bit, std::optional<bool> value) {
  if (!value || entry[flag] == (*value ? 1u : 0u)) return false;
  entry[flag] = *value ? 1 : 0;
  entry[kRaw] ^= 1u << bit;
  return true;
}

}  // namespace

bool HasSwitchPointSetup(std::uint32_t id) {
  return In(id, {63, 65, 67, 69, 78, 102}) || IsLx32(id) || (id >= 96 && id <= 100);
}

bool HasDualReferenceOption(std::uint32_t id) {
  return In(id, {65, 67, 78, 99, 100, 102}) || (id >= 71 && id <= 77);
}

std::vector<SwitchChoice> SwitchPointColumns(std::uint32_t id, bool dual) {
  using enum SwitchChoice;
  std::vector<SwitchChoice> columns;
  if (In(id, {63, 67})) columns = {kReclock, kFieldFrame, kLine};
  if (In(id, {65, 78, 102}) || IsLx32(id)) columns = {kReclock, kLine};
  if (In(id, {69, 96, 97, 98})) columns = {kFieldFrame, kLine};
  if (id == 99) columns = {kFieldFrame};
  if (id == 100) columns = {kCrossfade};
  if (dual && !columns.empty() && !NoReference(id)) columns.push_back(kReference);
  return columns;
}

std::string SwitchPointColumnTitle(SwitchChoice column) {
  switch (column) {
    case SwitchChoice::kReclock: return "Re-clock/bypass";
    case SwitchChoice::kFieldFrame: return "Field/Frame";
    case SwitchChoice::kLine: return "HD/SD";
    case SwitchChoice::kCrossfade: return "CrossFade";
    case SwitchChoice::kReference: return "Ref1/Ref2";
  }
  return {};
}

std::string SwitchPointCell(SwitchChoice column, const SwitchPointEntry& e) {
  switch (column) {
    case SwitchChoice::kReclock: return e[kBypass] ? "Bypass" : "Re-clock";
    case SwitchChoice::kFieldFrame: return e[kFrame] ? "Frame" : "Field";
    case SwitchChoice::kLine: return e[kSd] ? "SD" : "HD";
    case SwitchChoice::kCrossfade: return e[kCrossfade] ? "Enabled" : "Disabled";
    case SwitchChoice::kReference: return e[kReference2] ? "Ref2" : "Ref1";
  }
  return {};
}

// The field/frame choice is not offered on 69 and 96 to 98, whose list still shows it.
std::vector<SwitchChoice> SwitchPointChoices(std::uint32_t id, bool dual) {
  std::vector<SwitchChoice> choices = SwitchPointColumns(id, dual);
  if (In(id, {69, 96, 97, 98})) std::erase(choices, SwitchChoice::kFieldFrame);
  return choices;
}

bool ApplySwitchPointEdit(std::uint32_t id, const SwitchPointEdit& edit, SwitchPointEntry& e) {
  bool changed = false;
  if (Reclocked(id)) changed |= Set(e, kBypass, kBypassBit, edit.bypass);
  if (!In(id, {65, 78, 100, 102})) changed |= Set(e, kFrame, kFrameBit, edit.frame);
  if (!In(id, {99, 100})) changed |= Set(e, kSd, kSdBit, edit.sdLine);
  if (id == 100) changed |= Set(e, kCrossfade, kCrossfadeBit, edit.crossfade);
  if (!In(id, {69, 96, 97, 98})) changed |= Set(e, kReference2, kReference2Bit, edit.reference2);
  return changed;
}

}  // namespace lx::omniconfig
