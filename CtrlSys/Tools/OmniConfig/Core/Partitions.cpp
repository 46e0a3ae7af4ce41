/*
 * Answers what a router model allows: which signal types it offers, how far a controller range
 * reaches and whether a level fits the frame. OfferedSignalTypes filters the type table through
 * Supports, which looks at the model's monitors and machine control before the product lists of
 * ModelSupports. CheckPartition chains the level and range checks and stops at the first fault, so
 * an empty text means that the level passed.
 */
#include "OmniConfig/Core/Partitions.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace lx::omniconfig {

namespace {

// The rows stand in the order of offer, not of code, so a code is looked up by search and cannot
// serve as an index.
constexpr std::array kSignalTypes = {
    SignalType{1, "Async AES"},          SignalType{2, "Sync AES, Analog Audio"},
    SignalType{7, "Mono AES, Analog Audio"}, SignalType{3, "Machine Control Reverse"},
    SignalType{4, "Monitor"},            SignalType{5, "Machine Control Broadcast"},
    SignalType{6, "HD Digital Video"},   SignalType{127, "SD Digital Video"},
    SignalType{9, "Digital Video"},      SignalType{8, "Machine Control Forward"},
    SignalType{10, "Analog Audio"},      SignalType{11, "Video,Async AES,Timecode"},
    SignalType{12, "Output Follow"},     SignalType{15, "Hybrid Audio"},
    SignalType{13, "Data X/Y"}};

constexpr std::uint32_t kMonitor = 4, kMachineControlReverse = 3, kMachineControlBroadcast = 5;
constexpr std::uint32_t kMachineControlForward = 8, kDataXy = 13;
constexpr std::uint32_t kUnusedLevelNumber = 254;  // a level the card keeps but does not route

bool In(std::uint32_t value, std::initializer_list<std::uint32_t> set) {
  return std::ranges::find(set, value) != set.end();
}

bool IsMono(std::uint32_t signalType) { return signalType == 7 || signalType == 10; }

// The types of a model beyond monitor and machine-control ones.
bool ModelSupports(std::uint32_t m, std::uint32_t s) {
  // A product id on none of these lists gets no type from here, so a new model needs its own line.
  if ((m >= 4169 && m <= 4173) || m == 4175) return In(s, {1, 9, 12, 15});
  if (In(m, {12, 64})) return In(s, {1, 2});
  if (In(m, {63, 67, 71, 72})) return In(s, {9, 12});
  if (m == 65) return In(s, {2, 3, 5, 7, 10, 11, 12});
  if (In(m, {69, 96, 97, 98})) return In(s, {6, 9, 127});
  if (In(m, {73, 74, 75, 76, 77, 79})) return In(s, {1, 9, 12});
  if (In(m, {78, 102})) return In(s, {2, 7, 10, 11, 12});
  if (In(m, {99, 100})) return In(s, {1, 2, 7, 12});
  return false;
}

bool Supports(std::uint32_t productId, std::uint32_t s) {
  const RouterModel& model = FindRouterModel(productId);
  // One monitor of either kind is enough, and the product lists have no say in it.
  if (s == kMonitor) return model.inputMonitors != 0 || model.outputMonitors != 0;
  // Product 65 is left out because its own list in ModelSupports names types 3 and 5.
  if (model.machineControl && productId != 65 &&
      (s == kMachineControlReverse || s == kMachineControlBroadcast)) {
    return true;
  }
  // These two pass for every product; OfferedSignalTypes then drops them for routers without
  // machine control.
  if (s == kMachineControlForward || s == kDataXy) return true;
  return ModelSupports(productId, s);
}

std::string RangeFault(const char* what, std::uint32_t start, std::uint32_t end,
                       std::uint32_t count) {
  // The start is at least 1 and not after the end, so a count of 0 refuses every range.
  if (start >= 1 && start <= end && end <= count) return {};
  return std::string("Physical ") + what + " must lie within 1 - " + std::to_string(count) +
         ", the start not after the end.";
}

}  // namespace

std::span<const SignalType> SignalTypes() { return kSignalTypes; }

std::string SignalTypeName(std::uint32_t code) {
  const auto it = std::ranges::find(kSignalTypes, code, &SignalType::code);
  return it == kSignalTypes.end() ? "unknown" : it->name;
}

std::uint32_t ControllerEnd(std::uint32_t physicalStart, std::uint32_t physicalEnd,
                            std::uint32_t controllerStart, std::uint32_t signalType) {
  // Guards the unsigned subtraction below, which would wrap if the end came before the start.
  if (physicalStart == 0 || physicalStart > physicalEnd) return controllerStart;
  const std::uint32_t span = physicalEnd - physicalStart;
  // Ports 1 to 4 from controller number 1 have a span of 3: mono ends at 1 + 6 + 1 = 8, other
  // types at 1 + 3 = 4.
  return IsMono(signalType) ? controllerStart + span * 2 + 1 : controllerStart + span;
}

bool OutputsFollowInputs(std::uint32_t productId) {
  return FindRouterModel(productId).machineControl && !IsCombinedRouter(productId);
}

std::vector<std::uint32_t> OfferedSignalTypes(std::uint32_t productId, std::uint32_t protocol) {
  const bool machineControl = FindRouterModel(productId).machineControl;
  std::vector<std::uint32_t> codes;
  for (const SignalType& type : kSignalTypes) {
    if (!Supports(productId, type.code)) continue;
    if (type.code == kMonitor && protocol == kSerialProtocolWithoutMonitors) continue;
    if ((type.code == kMachineControlForward || type.code == kDataXy) && !machineControl) continue;
    codes.push_back(type.code);
  }
  return codes;
}

std::string CheckLevelNumber(std::uint32_t level) {
  if (level > kMaxLevelNumber && level != kUnusedLevelNumber) {
    return "Error: Max level value is " + std::to_string(kMaxLevelNumber);
  }
  return {};
}

std::string CheckPartition(const RouterPartition& p, const RouterModel& model) {
  if (p.level == kUnusedLevel) return {};
  std::string fault = CheckLevelNumber(p.level);
  if (fault.empty()) {
    fault = RangeFault("inputs", p.physicalInputStart, p.physicalInputEnd, model.physicalInputs);
  }
  if (fault.empty()) {
    fault = RangeFault("outputs", p.physicalOutputStart, p.physicalOutputEnd,
                       model.physicalOutputs);
  }
  // The range texts do not say which level they are about, so the number is put in front.
  return fault.empty() ? fault : "Level " + std::to_string(p.level) + ": " + fault;
}

}  // namespace lx::omniconfig
