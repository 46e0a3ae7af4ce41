// What the router frames report, as data: the model name of every device type, the code tables
// of a frame status (texts and health of each state word), and the frame models with their
// power-supply and fan positions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lx::snmp::router {

// The model name of an LXEP device type; "Unknown" for a type not in the table.
const char* DeviceModelName(std::uint32_t deviceType);
// The name a frame shows: "LX1192 Plus" for device 99 with frame type 16, else DeviceModelName.
std::string FrameModelName(std::uint32_t deviceType, std::uint32_t frameType);

// Code tables: each state word is masked, then looked up.
struct StateCode {
  const char* text;
  std::int32_t health;
};
StateCode ConnectionCode(std::uint32_t value);   // 0 "Not Connected", 1 "Connected"
StateCode ActiveStateCode(std::uint32_t value);  // low 2 bits: "Active" .. "Ineligible"
StateCode AlarmOnOffCode(std::uint32_t value);   // low bit: "Off", "On"
StateCode TemperatureCode(std::uint32_t value);  // low 2 bits
StateCode PresenceCode(std::uint32_t value);     // low 2 bits
// Low 5 bits; codes above 8 are "Unknown".
const char* AlarmCodeText(std::uint32_t code);

struct FrameModel {
  const char* family;  // "LX2075", "LX3375" (a family of several device codes), ...
  std::vector<std::uint32_t> deviceCodes;
  std::uint32_t frameType;  // 8 or 16 in the LX1192 family, else 0
  std::vector<const char*> powerSupplyPositions;
  std::vector<const char*> fanPositions;
  std::size_t PowerSupplies() const { return powerSupplyPositions.size(); }
};

// The model of a device code (and frame type), or null when no model has it.
const FrameModel* FindFrameModel(std::uint32_t deviceType, std::uint32_t frameType);
// Position texts by index counted from 0; the base texts past the model's count.
std::string FanPosition(const FrameModel* model, std::size_t index);
std::string PowerSupplyPosition(const FrameModel* model, std::size_t index);

// Health of the power supplies of a model from their presence, pair by pair: a pair with both
// present is 1 and 1, both missing 5 and 5, one missing 2 for it and 1 for its partner. Empty
// when the count reported is not the model's, or the model has no pairs.
std::vector<std::int32_t> PowerSupplyHealth(const FrameModel& model, const std::vector<bool>& present);

}  // namespace lx::snmp::router
