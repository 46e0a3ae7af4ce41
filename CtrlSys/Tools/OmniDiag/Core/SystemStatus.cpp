#include "OmniDiag/Core/SystemStatus.h"

#include "OmniDiag/Core/RouterTables.h"

namespace lx::omnidiag {

namespace {

constexpr int kAesSync = 2;

bool Bit(std::uint8_t value, int bit) { return (value >> bit & 1) != 0; }

}  // namespace

StatusIndicators DecodeIndicators(const HealthRecord& health, int routerType,
                                  int firstLevelSignalType) {
  StatusIndicators s;
  s.diagReset = Bit(health.flags, 5);
  s.matrixReset = Bit(health.flags, 6);
  s.commReset = Bit(health.flags, 7);
  s.inPrimarySlot = Bit(health.card, 6);
  s.healthy = Bit(health.card, 3);
  s.cardState = health.card & 3;
  s.otherHealthy = Bit(health.card, 5);
  s.otherActive = Bit(health.card, 7);
  const std::uint8_t ref = health.reference;
  s.verticalRef1 = Bit(ref, 1);
  s.verticalRef2 = Bit(ref, 0);
  s.aesRef1 = Bit(ref, 5);
  s.aesRef2 = Bit(ref, 4);
  s.clock12MHz = Bit(ref, 3);
  s.box1063 = !Bit(ref, 2);
  s.box1062 = !Bit(ref, 6);
  if (routerType == 12) {
    s.aesRef1 = !Bit(ref, 4);
    s.box1062 = !Bit(ref, 3);
    s.box1063 = firstLevelSignalType == kAesSync ? !Bit(ref, 5) : Bit(ref, 6);
  }
  for (std::size_t k = 0; k < kPowerSupplies; ++k) {
    s.supplyPresent[k] = Bit(health.powerSupplies, static_cast<int>(k));
    s.supplyTemperatureOk[k] = Bit(health.supplyTemperatures, static_cast<int>(k));
  }
  return s;
}

std::string AuxDataText(std::uint16_t aux) {
  std::string text = "Aux data: ";
  for (int bit = 15; bit >= 0; --bit) {
    text += (aux >> bit & 1) ? '1' : '0';
    if (bit == 8) text += ' ';
  }
  return text;
}

std::vector<std::string> AlarmLines(const HealthRecord& health) {
  constexpr const char* kNames[kAlarms] = {" - Major",      " - Minor",
                                           " - Power Supply", " - Video Ref",
                                           " - AES Ref/Clock/Timecode", " - Fans/Temperature",
                                           " - Control Card Health"};
  std::vector<std::string> lines;
  if (!health.extended) return lines;
  for (std::size_t k = 0; k < kAlarms; ++k) {
    lines.push_back("Alarm " + std::to_string(k + 1) +
                    (Bit(health.alarms, static_cast<int>(k)) ? ": ON" : ": Off") + kNames[k]);
  }
  return lines;
}

std::vector<std::string> FanLines(const std::vector<bool>& faulty) {
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < faulty.size(); ++k) {
    lines.push_back("Fan " + std::to_string(k + 1) + (faulty[k] ? ": Has Problem" : ": OK"));
  }
  return lines;
}

const std::array<const char*, 4>& CardStateNames() {
  static constexpr std::array<const char*, 4> kNames = {"Active", "Standby", "Offline",
                                                        "Ineligible"};
  return kNames;
}

StatusLayout LayoutFor(int routerType, bool ethernetCapableCard) {
  StatusLayout layout;
  layout.supplyColumns = static_cast<std::size_t>(RouterSizeOf(routerType).powerSupplies);
  layout.supplyTemperatures = ethernetCapableCard;
  layout.cpuResetDetails = !ethernetCapableCard;
  switch (routerType) {
    case 12:
      layout.verticalRefRow = false;
      layout.box1063 = true;
      layout.aesRef1Only = true;
      layout.box1062 = true;
      break;
    case 28:
    case 56:
      layout.box1063 = true;
      layout.caption1063 = "Vert. Ref. 1 Selected";
      break;
    case 64:
      layout.box1063 = true;
      layout.caption1063 = "Vert. Ref. 1 Selected";
      layout.box1062 = true;
      layout.caption1062 = "AES Ref. 1 Selected";
      layout.aesRefRow = true;
      layout.clock12MHz = true;
      break;
    case 99: layout.aesRefRow = true; break;
    default: break;
  }
  return layout;
}

}  // namespace lx::omnidiag
