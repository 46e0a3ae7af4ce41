// What the system status view shows of the frame's general health: the indicators set from
// the health reply (the reference bits read differently on router type 12), the auxiliary data
// and time stamp texts, the alarm lines and the fan lines, and which indicators the frame's
// router type and control card have.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "OmniDiag/Core/DiagnosticCommPort.h"

namespace lx::omnidiag {

inline constexpr unsigned kStatusPollMs = 2000;
inline constexpr std::size_t kPowerSupplies = 8;
inline constexpr std::size_t kAlarms = 7;

struct StatusIndicators {
  bool diagReset = false, matrixReset = false, commReset = false;
  bool inPrimarySlot = false, healthy = false, otherHealthy = false, otherActive = false;
  int cardState = 0;  // index into "Active", "Standby", "Offline", "Ineligible"
  bool verticalRef1 = false, verticalRef2 = false, aesRef1 = false, aesRef2 = false;
  bool clock12MHz = false, box1062 = false, box1063 = false;
  std::array<bool, kPowerSupplies> supplyPresent{}, supplyTemperatureOk{};
};

// `firstLevelSignalType` decides the video detection of router type 12.
StatusIndicators DecodeIndicators(const HealthRecord& health, int routerType,
                                  int firstLevelSignalType);
// "Aux data: 00000000 00000101".
std::string AuxDataText(std::uint16_t aux);
// "Alarm 1: ON - Major" ..; none without the extended bytes.
std::vector<std::string> AlarmLines(const HealthRecord& health);
std::vector<std::string> FanLines(const std::vector<bool>& faulty);
// The controller states' names in the state combo's order.
const std::array<const char*, 4>& CardStateNames();

// Which indicators the frame has; the captions of boxes 1062 and 1063 by router type.
struct StatusLayout {
  std::size_t supplyColumns = 0;
  bool supplyTemperatures = false, cpuResetDetails = false;
  bool verticalRefRow = true, aesRefRow = false, aesRef1Only = false, clock12MHz = false;
  bool box1062 = false, box1063 = false;
  std::string caption1062 = "Clock Gen. Present", caption1063 = "Video Detect OK";
};
StatusLayout LayoutFor(int routerType, bool ethernetCapableCard);

}  // namespace lx::omnidiag
