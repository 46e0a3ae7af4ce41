/*
 * Holds the fixed knowledge about frames: device names, display text and health for each state
 * word, and where the fans and power supplies of each model sit. FrameMonitor picks a FrameModel
 * once with FindFrameModel and then passes it back for position texts and power supply health.
 * Health values are 1 for good, 2 for in between and 5 for bad. Most lookups accept any input
 * word, by masking it or by falling back to a default text.
 */
#include "LxRouterSubagent/FrameTables.h"

#include <algorithm>
#include <array>

namespace lx::snmp::router {

namespace {

struct DeviceModel {
  std::uint32_t id;
  const char* name;
};

// The entries of the .def file must be in ascending id order, because DeviceModelName finds them
// by binary search.
constexpr DeviceModel kDeviceModels[] = {
#define LX_DEVICE_MODEL(id, name) {id, name},
#include "LxRouterSubagent/DeviceModels.def"
#undef LX_DEVICE_MODEL
};

constexpr std::array<StateCode, 2> kConnection{{{"Not Connected", 5}, {"Connected", 1}}};
// The state word is the index, so the order of entries is part of the protocol. The tables with
// four entries fit the & 3 mask of their lookups; a shorter one would be read past its end.
constexpr std::array<StateCode, 4> kActiveState{{{"Active", 1}, {"Not Active", 2}, {"Offline", 5}, {"Ineligible", 5}}};
constexpr std::array<StateCode, 2> kAlarmOnOff{{{"Off", 1}, {"On", 5}}};
constexpr std::array<StateCode, 4> kTemperature{{{"Unknown", 2}, {"Ok", 1}, {"Minor Alarm", 2}, {"Major Alarm", 5}}};
constexpr std::array<StateCode, 4> kPresence{{{"Unknown", 2}, {"Present", 1}, {"Missing", 5}, {"Does not apply", 2}}};
// Indexed by the low five bits of an alarm code. The positions must agree with the codes
// FrameStatus.cpp uses: 1 major, 2 minor, 6 fans.
constexpr std::array<const char*, 9> kAlarmCodes{"Unknown",        "Major",           "Minor",
                                                 "Power Supply/TDM Reference", "Video Reference",
                                                 "AES Reference/Clock",        "Fans/Temperature",
                                                 "Card Health",                "Not Applicable"};

const std::vector<const char*> kLeftRight{"Left side", "Right side"};
const std::vector<const char*> kSlots{"Slot 1", "Slot 2", "Slot 3", "Slot 4"};
const std::vector<const char*> kSides{"Left side, slot 1",  "Left side, slot 2",  "Left side, slot 3",
                                      "Left side, slot 4",  "Right side, slot 5", "Right side, slot 6",
                                      "Right side, slot 7", "Right side, slot 8"};
const std::vector<const char*> kTopBottom{
    "Left side, slot 1 (top)",           "Right side, slot 2 (top)",           "Left side, slot 3 (bottom)",
    "Right side, slot 4 (bottom)",       "Left side, slot 1 (top 2nd frame)",  "Right side, slot 2 (top 2nd frame)",
    "Left side, slot 3 (bottom 2nd frame)", "Right side, slot 4 (bottom 2nd frame)"};
const std::vector<const char*> kTopTray3{"Top tray, fan on left", "Top tray, fan in middle", "Top tray, fan on right"};

// `count` must not exceed the size of `texts`. First(kSides, 4) yields the four left-side slots.
std::vector<const char*> First(const std::vector<const char*>& texts, std::size_t count) {
  return {texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Built once on the first call and never changed, so the pointers FindFrameModel hands out stay
// valid while a monitor keeps them. Position lists follow the order in which the frame reports its
// elements, since they are indexed by the element's place in the status. Device code 99 appears
// twice and is told apart by frame type, 8 or 16.
const std::vector<FrameModel>& Models() {
  static const std::vector<FrameModel> models{
      {"LX2075", {78}, 0, kLeftRight, kTopTray3},
      {"LX2096", {65}, 0, kLeftRight, kTopTray3},
      {"LX2192", {66}, 0, kLeftRight, kTopTray3},
      {"LX1192", {99}, 8, kLeftRight,
       {"Right side tray, front fan", "Right side tray, rear fan", "Top tray, fan on left", "Top tray, fan on right"}},
      {"LX1192 Plus", {99}, 16, kSlots,
       {"Top tray, fan on left", "Top tray, fan on right", "Top tray, fan on middle", "Right side tray, front fan",
        "Right side tray, rear fan", "Bottom tray, fan on left", "Bottom tray, fan on right",
        "Back of Power Supply Frame"}},
      {"LX1384", {100}, 0, kSlots,
       {"Top tray, fan on left", "Top tray, fan in middle", "Top tray, fan on the right", "Side tray, rear",
        "Bottom tray, fan on left", "Bottom tray, fan on right", "Back of Power Supply Frame"}},
      {"LX3108", {75}, 0, First(kTopBottom, 2),
       {"Top tray, front fan on left", "Top tray, front fan in middle", "Top tray, front fan on right",
        "Top tray, rear fan on right", "Top tray, rear fan on left"}},
      {"LX3192", {63, 67}, 0, kSides,
       {"Top tray, fan in middle", "Top tray, fan on left", "Top tray, fan on right", "Back of Power Supply Frame"}},
      {"LX3216", {71, 72}, 0, First(kSides, 4),
       {"Bottom tray, fan in middle", "Bottom tray, fan on left", "Bottom tray, fan on right", "Top tray, fan in middle",
        "Top tray, fan on right", "Top tray, fan on left", "Back of Power Supply Frame"}},
      {"LX3375", {73, 74, 76, 77}, 0, kTopBottom,
       {"Top tray, front fan on left", "Top tray, front fan on right", "Top tray, rear fan on left",
        "Top tray, rear fan in middle", "Top tray, rear fan on right", "Bottom tray, front fan on left",
        "Bottom tray, front fan on right", "Bottom tray, rear fan on right", "Bottom tray, rear fan in middle",
        "Bottom tray, rear fan on left"}},
  };
  return models;
}

}  // namespace

const char* DeviceModelName(std::uint32_t deviceType) {
  const auto* end = std::end(kDeviceModels);
  const auto* found = std::lower_bound(std::begin(kDeviceModels), end, deviceType,
                                       [](const DeviceModel& m, std::uint32_t id) { return m.id < id; });
  // lower_bound gives the first id not below the one sought, which may be a different id or the
  // end, so both are tested before the name is used.
  return found != end && found->id == deviceType ? found->name : "Unknown";
}

// The device table is keyed by id alone and cannot separate the two frames that share code 99, so
// frame type 16 is handled before the lookup.
std::string FrameModelName(std::uint32_t deviceType, std::uint32_t frameType) {
  if (deviceType == 99 && frameType == 16) return "LX1192 Plus";
  return DeviceModelName(deviceType);
}

// Tests for 1 rather than masking, so any other word reads as "Not Connected".
StateCode ConnectionCode(std::uint32_t value) { return kConnection[value == 1 ? 1 : 0]; }
// The mask keeps the index within the table for any word a card may send: 6 & 3 is 2, so 6 reads
// the same as 2.
StateCode ActiveStateCode(std::uint32_t value) { return kActiveState[value & 3]; }
StateCode AlarmOnOffCode(std::uint32_t value) { return kAlarmOnOff[value & 1]; }
StateCode TemperatureCode(std::uint32_t value) { return kTemperature[value & 3]; }
StateCode PresenceCode(std::uint32_t value) { return kPresence[value & 3]; }

const char* AlarmCodeText(std::uint32_t code) {
  // Drops the bits above the low five: 0x26 becomes 6, "Fans/Temperature". Values 9 to 31 are
  // beyond the table and give "Unknown".
  code &= 0x1F;
  return code < kAlarmCodes.size() ? kAlarmCodes[code] : "Unknown";
}

const FrameModel* FindFrameModel(std::uint32_t deviceType, std::uint32_t frameType) {
  for (const FrameModel& model : Models()) {
    const bool hasCode = std::find(model.deviceCodes.begin(), model.deviceCodes.end(), deviceType) != model.deviceCodes.end();
    // The frame type matters only for device code 99; for the other codes the 0 in the table is
    // not compared. Code 99 with a frame type other than 8 or 16 finds no model, and Poll then
    // builds no rows.
    if (hasCode && (deviceType != 99 || model.frameType == frameType)) return &model;
  }
  return nullptr;
}

// The number of fans comes from the reply, not from the model, so an index beyond the list is
// possible and gets a fallback text, as does a null model.
std::string FanPosition(const FrameModel* model, std::size_t index) {
  return model && index < model->fanPositions.size() ? model->fanPositions[index] : "No Fan Description";
}

std::string PowerSupplyPosition(const FrameModel* model, std::size_t index) {
  return model && index < model->powerSupplyPositions.size() ? model->powerSupplyPositions[index]
                                                             : "No Power Supply Description";
}

// Judges supplies in neighbouring pairs, 0 with 1, 2 with 3. A missing supply is 2 while its
// partner is present and 5 when both are gone; a present one is 1. Presence {yes, no, no, no}
// gives {1, 2, 5, 5}.
std::vector<std::int32_t> PowerSupplyHealth(const FrameModel& model, const std::vector<bool>& present) {
  const std::size_t n = model.PowerSupplies();
  // An empty result means the reply's supplies do not fit the model or cannot be paired. The even
  // count also keeps present[i + 1] in range below.
  if (present.size() != n || n < 2 || n % 2 != 0) return {};
  std::vector<std::int32_t> health(n);
  for (std::size_t i = 0; i < n; i += 2) {
    const bool a = present[i], b = present[i + 1];
    if (a == b) {
      health[i] = health[i + 1] = a ? 1 : 5;
    } else {
      health[i] = a ? 1 : 2;
      health[i + 1] = b ? 1 : 2;
    }
  }
  return health;
}

}  // namespace lx::snmp::router
