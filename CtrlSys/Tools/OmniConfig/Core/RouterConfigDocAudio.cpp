// The document's writes of the router's tables: the audio settings of mono inputs and
// outputs, and the machine-control ports with the take delay.
#include <chrono>
#include <thread>

#include "OmniConfig/Core/CardParameters.h"
#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kTakeDelayId = 0x1003;
constexpr std::uint32_t kTableTimeoutMs = 500, kInputWriteTimeoutMs = 1000;
// The card takes a moment to apply new port modes.
constexpr std::chrono::milliseconds kPortsSettle{3000};

}  // namespace

bool RouterConfigDoc::TableWritten(std::uint32_t overall, const std::vector<std::uint32_t>& refused,
                                   const std::string& what) {
  if (overall == 0 && refused.empty()) return true;
  ShowOwn(refused.empty() ? "Unable to write " + what + "."
                          : "Unable to write " + what + ": entry " +
                                std::to_string(refused.front()) + " refused.");
  return false;
}

bool RouterConfigDoc::ReadAudioInputs(std::uint32_t first, std::uint32_t count,
                                      std::vector<std::uint32_t>& gains,
                                      std::vector<bool>& inverted) {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  if (!lx::omniconfig::ReadAudioInputs(m_enet, first, count, gains, inverted, status,
                                       kTableTimeoutMs)) {
    return Failed(status);
  }
  return true;
}

bool RouterConfigDoc::ReadAudioOutputs(std::uint32_t first, std::uint32_t count,
                                       std::vector<bool>& mixOn) {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  if (!lx::omniconfig::ReadAudioOutputs(m_enet, first, count, mixOn, status, kTableTimeoutMs)) {
    return Failed(status);
  }
  return true;
}

bool RouterConfigDoc::WriteAudioInputs(std::uint32_t first, std::uint32_t count,
                                       std::uint32_t gain, bool inverted) {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> refused;
  if (!lx::omniconfig::WriteAudioInputs(m_enet, first, count, gain, inverted, status, overall,
                                        refused, kInputWriteTimeoutMs)) {
    return Failed(status);
  }
  return TableWritten(overall, refused, "the audio settings");
}

bool RouterConfigDoc::WriteAudioOutputs(std::uint32_t first, std::uint32_t count, bool mixOn) {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> refused;
  if (!lx::omniconfig::WriteAudioOutputs(m_enet, first, count, mixOn ? 1 : 0, status, overall,
                                         refused, kTableTimeoutMs)) {
    return Failed(status);
  }
  return TableWritten(overall, refused, "the audio settings");
}

int RouterConfigDoc::WriteMachineControlPorts(std::uint32_t takeDelay,
                                              const std::vector<std::uint32_t>& modes) {
  constexpr int kFailed = kSerialEEFailed;
  if (!EthernetOnly()) return kFailed;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  if (!WriteParameter(m_enet, kCardGroup, kTakeDelayId, {takeDelay}, status, kTableTimeoutMs)) {
    Failed(status);
    return kFailed;
  }
  // Ports the card did not take are not committed: the write fails as it stands.
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> refused;
  if (!WriteMachineControlModes(m_enet, modes, status, overall, refused, kTableTimeoutMs)) {
    Failed(status);
    return kFailed;
  }
  if (!TableWritten(overall, refused, "the machine control ports")) return kFailed;
  const SerialEEUpdateResult update =
      UpdateSerialEE(m_options.serialEEUpdateMode, kSerialEELimitMs, kSerialEEPeriodMs);
  if (update == kSerialEENotApplicable) std::this_thread::sleep_for(kPortsSettle);
  return update;
}

}  // namespace lx::omniconfig
