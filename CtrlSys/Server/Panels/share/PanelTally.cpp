/*
 * Turns tally rules into calls on the panel's route builder, and crosspoint states into tally
 * events for the outputs. The builder is fetched anew for each operation and may be null, in which
 * case nothing is run. A true result means that the builder was given the work, not that the route
 * was made.
 */
#include "PanelTally.h"

#include "PanelCodes.h"
#include "PanelObject.h"
#include "RouteBuilder.h"

namespace lx::panel {

CPanelTally::CPanelTally(CLx470xPanel& panel, CLogFileManager2* log, LxTallyConfig* config)
    : CLxTallyInputOutput(log, config, kInputs, kOutputs), m_panel(panel) {}

void CPanelTally::RegisterTallies() {
  std::vector<std::pair<CLxTallyOutput*, DevNotifyRequest>> pairs;
  GetRegistrations(&pairs);
  for (const auto& [output, request] : pairs) m_registrations[request].insert(output);
}

// The payload has 9 bytes whatever the size of `outputs`, since missing entries count as off:
// {true, false} gives 4, 0, 1, 1, 0, 2, 0, 3, 0.
std::vector<std::uint8_t> TallyOutputsPayload(const std::vector<bool>& outputs) {
  std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(CPanelTally::kOutputs)};
  for (std::uint8_t n = 0; n < CPanelTally::kOutputs; ++n) {
    payload.push_back(n);
    payload.push_back(n < outputs.size() && outputs[n] ? 1 : 0);
  }
  return payload;
}

void CPanelTally::SendTallyOutputs() { m_panel.SendLogged(kTallyOutputs, TallyOutputsPayload(OutputBits())); }

bool CPanelTally::ExecuteTallySalvo(std::int32_t salvo) {
  CRouteBuilder* builder = m_panel.RouteBuilder();
  if (!builder) return false;
  builder->ExecuteSalvo(salvo);
  return true;
}

// Shared by both previous-source operations; `savedByPanel` chooses the panel's saved sources and
// its take flags over the previous sources and empty flags. The destination must be set first,
// because the presets are made on the route it selects.
bool CPanelTally::TakeRememberedSources(std::int32_t destination, bool savedByPanel) {
  CRouteBuilder* builder = m_panel.RouteBuilder();
  if (!builder) return false;
  builder->SetSingleXYDestinationID(destination, false);
  CSingleDstRoute& xy = builder->XYRoute();
  if (savedByPanel) {
    xy.PresetSavedSources();
  } else {
    xy.PresetPreviousSources();
  }
  // The levels keep what they saved against the take's own notification.
  if (xy.FindLevelAtSlot(xy.FirstAvailableSlot())) xy.HoldLevelValues();
  builder->ExecuteXYTake(savedByPanel ? m_panel.TakeFlags() : TakeFlagsText{});
  // The presets serve this one take and are cleared so that they do not stay on the shared XY
  // route.
  xy.ClearAllPresets();
  return true;
}

bool CPanelTally::ExecutePreviousSource(std::int32_t destination) { return TakeRememberedSources(destination, false); }

bool CPanelTally::ExecutePreviousSourceFromPanel(std::int32_t destination) {
  return TakeRememberedSources(destination, true);
}

bool CPanelTally::ExecuteTallyTake(std::int32_t source, std::int32_t destination) {
  CRouteBuilder* builder = m_panel.RouteBuilder();
  if (!builder) return false;
  builder->XYRoute().HoldLevelValues();
  builder->ExecuteDeviceLogic(source, destination);
  return true;
}

void CPanelTally::RefreshOutputTallies() {
  CRouteBuilder* builder = m_panel.RouteBuilder();
  NotifyRequestSet requests;
  GetRegistrations(&requests);
  std::set<std::pair<std::int32_t, std::int32_t>> levels;
  // Collecting into a set means that a device level watched through several requests is queried
  // once and gives one event.
  for (const DevNotifyRequest& request : requests) AddDeviceLevels(m_panel.LocalDb(), request.lDevID, &levels);
  if (levels.empty() || !builder) return;
  std::vector<LxDevIDAndVLID> destinations;
  for (const auto& [device, level] : levels) destinations.push_back({device, level});
  std::vector<LxDevDstXPTAndLPRInfo> infos;
  // The loop below pairs infos[i] with destinations[i], so a successful call must give one info
  // per destination, in the same order.
  if (!builder->UpdateXPTStatus(destinations, &infos)) return;
  std::vector<LxDevNotifyData> events;
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    LxDevNotifyData& event = events.emplace_back();
    event.oNotifyRequest = {destinations[i].lDevID, dncLxXPT};
    event.lSrcDevID = infos[i].lSrcDevID;
    event.lSrcVLID = infos[i].lSrcVLID;
    event.lDstDevID = destinations[i].lDevID;
    event.lDstVLID = destinations[i].lVLID;
    // The release value is fixed; only the source and the destination status are taken from the
    // query.
    event.oLPR = {lprLxRelease, 0};
    event.eDstStatus = infos[i].eDstStatus;
  }
  NotifyTallyEvent(events);
}

}  // namespace lx::panel
