/*
 * Routes at one press and keeps the lamps in step with the routing state. The handlers, found by
 * button tag, work on the route builder, and most of them end in Redraw, which works out the lamps
 * afresh and sends them if they are due. IsSubPanel() splits the behaviour: a sub-panel hands its
 * presses to the master link and sends no lamp message of its own except dark ones. After a reset
 * the destination list is built first, then the XY destination is set, then notifications are
 * rebuilt.
 */
#include "OnePressPanel.h"

#include <set>
#include <sstream>

#include "MultiLineDisplay.h"
#include "PanelCodes.h"

namespace lx::panel {

namespace {

// These tags tie configured buttons to handlers, lamp groups and the destination list below, so a
// changed tag affects all the places that use it.
constexpr std::int32_t kSourceTag = ConfigTag("BSRC");
constexpr std::int32_t kDestinationTag = ConfigTag("BDST");
constexpr std::int32_t kSourceDestinationTag = ConfigTag("B_SD");
constexpr std::int32_t kSalvoTag = ConfigTag("BSVO");
constexpr std::int32_t kPreviousSourceTag = ConfigTag("BPSC");
constexpr std::int32_t kFreeSourceTag = ConfigTag("B_FS");
constexpr std::int32_t kLampDim = 0x11;
constexpr std::int32_t kLampAction = 0x12;

}  // namespace

CLxOnePressPanel::CLxOnePressPanel(const PanelModelTraits& traits, std::string subPanelKeyword)
    : CLxPanelModel(traits), m_subPanelKeyword(std::move(subPanelKeyword)) {}

// The handlers capture `this`, so the table must not call them once the panel is gone. B_SD
// buttons get no handler here, though BuildDestinationList follows the destinations they name.
void CLxOnePressPanel::BindOnePressHandlers(std::int32_t state) {
  CPanelStateTable& table = StateTable();
  table.Bind(state, kSourceTag, [this](LxPanelButton* button) { return OnSourceTake(button); });
  table.Bind(state, kDestinationTag, [this](LxPanelButton* button) { return OnDestination(button); });
  table.Bind(state, kSalvoTag, [this](LxPanelButton* button) { return OnSalvo(button); });
  table.Bind(state, kPreviousSourceTag, [this](LxPanelButton* button) { return OnPreviousSource(button); });
  table.Bind(state, kFreeSourceTag, [this](LxPanelButton* button) { return OnFreeSource(button); });
}

// PANEL_CONFIG is consumed here and never reaches the base class. Its fields are read one after
// another from a single stream, so the order of the statements is the order of the fields.
void CLxOnePressPanel::ParseConfigLine(const std::string& line) {
  std::istringstream fields(line);
  const std::string keyword = ReadTabField(fields);
  if (keyword == "PANEL_CONFIG") {
    PanelSettings& settings = MutableSettings();
    fields >> settings.xyDestination;
    settings.displayMode = CConfigAtom::GetDisplayMode(ReadTabField(fields));
    settings.jobRequired = CConfigAtom::GetJobRequired(ReadTabField(fields));
    settings.releaseMode = CConfigAtom::GetReleaseMode(ReadTabField(fields));
    settings.lastXYDestination = 0;
    return;
  }
  CLxPanelModel::ParseConfigLine(line);
  // The local file keeps the levels the configuration file gives (once the panel has its folder).
  if (keyword == "PANEL_BUTTON_ILLUMINATION" && !PanelFolder().empty()) SaveLocalConfig();
}

// False means the line is not this panel's. A missing or non-numeric field leaves `master` at 0,
// and that 0 is still handed to the link.
bool CLxOnePressPanel::ParseModelLine(const std::string& keyword, std::istream& fields) {
  if (keyword != m_subPanelKeyword) return false;
  std::int32_t master = 0;
  fields >> master;
  m_master.SetMasterId(master);
  return true;
}

void CLxOnePressPanel::PassBtnPress(std::uint8_t button) {
  if (!IsSubPanel()) {
    PressButton(button);
    return;
  }
  Log(llmLxVerboseDebug, "Entering PassBtnPress().");
  Log(llmLxDebug, "PassBtnPress() called for button index " + std::to_string(button) + ".");
  RelayPress(button);
}

void CLxOnePressPanel::RelayPress(std::int32_t index) {
  m_master.RelayPress(Params(), Traits().buttonCount, index);
}

void CLxOnePressPanel::RegisterWithMaster() {
  // The panel lock is taken only after Register has returned, so it covers just the lamp work and
  // not the call to the master link.
  if (m_master.Register(Params(), Traits().buttonCount)) return;
  // No master yet: the panel shows it is not working.
  std::lock_guard guard(PanelLock());
  Buttons().ClearAllLamps();
  // This runs again at each notification post while registration fails; the check keeps unchanged
  // dark lamps from going out every time.
  if (Buttons().LampsNeedSending()) SendLampMessage();
}

HRESULT CLxOnePressPanel::PostPanelMessage(PanelUpdate update) {
  if (!IsSubPanel()) {
    const HRESULT result = CLxPanelModel::PostPanelMessage(update);
    // The redraw takes the panel lock itself, after the base class has finished, and is left out
    // during a download so that the lamps stay as the download set them.
    if (result == S_OK && update == PanelUpdate::kNotification && !IsDownloading()) {
      std::lock_guard guard(PanelLock());
      Redraw();
    }
    return result;
  }
  switch (update) {
    case PanelUpdate::kNotification:
      RegisterWithMaster();
      return S_OK;
    case PanelUpdate::kDownloadStarted: {
      std::lock_guard guard(PanelLock());
      SendBlankLamps();
      return S_OK;
    }
    case PanelUpdate::kInformational:
    case PanelUpdate::kForced:
      return S_OK;
  }
  // Reached only by a value that is none of the enumerators above.
  return E_INVALIDARG;
}

int CLxOnePressPanel::OnSourceTake(LxPanelButton* button) {
  const std::int32_t source = button->params[0];
  // A button with source 0 does nothing, yet the press still counts as handled.
  if (source == 0) return kHandled;
  TakeSourceAtOnce(source);
  Redraw();
  return kHandled;
}

int CLxOnePressPanel::OnDestination(LxPanelButton* button) {
  const std::int32_t destination = button->params[0];
  if (destination == 0) return kHandled;
  RouteBuilder()->SetSingleXYDestinationID(destination, false);  // a negative ID clears it
  Redraw();
  return kHandled;
}

int CLxOnePressPanel::OnSalvo(LxPanelButton* button) {
  // Any answer but kHandled ends the press and goes back to the caller unchanged, before the salvo
  // is started.
  if (const int dark = CheckLitButton(button); dark != kHandled) return dark;
  RouteBuilder()->ExecuteSalvo(button->params[0]);
  return kHandled;
}

int CLxOnePressPanel::OnPreviousSource(LxPanelButton* button) {
  if (const int dark = CheckLitButton(button); dark != kHandled) return dark;
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  const std::int32_t shown = xy.FirstAvailableSlot();
  // The status monitor gets the preset as it stands before the previous source is loaded, so this
  // must stay ahead of the load.
  if (xy.FindLevelAtSlot(shown)) ShowOnStatusMonitor(xy.GetPresetDeviceAtSlot(shown));
  xy.SelectAllLevels();
  bool loaded = false;
  builder->LoadXYPreviousSource(&loaded, false);
  builder->ExecuteXYTake(TakeFlags());
  Redraw();
  return kHandled;
}

int CLxOnePressPanel::OnFreeSource(LxPanelButton* button) {
  if (const int dark = CheckLitButton(button); dark != kHandled) return dark;
  RouteBuilder()->LoadXYFreeSource(true);
  RouteBuilder()->ExecuteXYTake(TakeFlags());
  Redraw();
  return kHandled;
}

void CLxOnePressPanel::ResetToDefaultState() {
  CRouteBuilder* builder = RouteBuilder();
  BuildDestinationList();
  const std::int32_t configured = Settings().xyDestination;
  // Zero and negative settings both become -1, which clears the XY destination: 12 selects device
  // 12, 0 selects none.
  builder->SetSingleXYDestinationID(configured > 0 ? configured : -1, false);
  builder->RebuildNotifications();
  Redraw();
}

// Every destination a button names, in ascending order, one slot each; the slots of IDs that
// name no device stay empty.
void CLxOnePressPanel::BuildDestinationList() {
  // The set sorts the IDs and drops duplicates, so a destination named by several buttons takes
  // one slot.
  std::set<std::int32_t> destinations;
  const auto collect = [&](std::int32_t tag, std::initializer_list<int> params) {
    const std::vector<std::int32_t>* indexes = Buttons().FindButtonsByFunction(tag);
    // Null means there are no buttons to collect for this tag.
    if (!indexes) return;
    for (std::int32_t index : *indexes) {
      for (int param : params) destinations.insert(Buttons().GetButton(index)->params[static_cast<std::size_t>(param)]);
    }
  };
  collect(kDestinationTag, {0, 1});
  collect(kSourceDestinationTag, {1});
  if (Settings().xyDestination != 0) destinations.insert(Settings().xyDestination);
  CRouteBuilder* builder = RouteBuilder();
  builder->SetMultiDestLimit(static_cast<std::int32_t>(destinations.size()) + 1);
  // Example: buttons naming 7 and 3, another naming 3 and 0, and a configured destination 9 give
  // the set 0, 3, 7, 9. Slot 0 stays empty, 3, 7 and 9 take slots 1 to 3, and the limit is 5.
  std::int32_t slot = 0;
  for (std::int32_t device : destinations) {
    if (device > 0) builder->AddSystemMDDestination(device, slot, true, true);
    ++slot;
  }
  builder->UpdateMDTally();
  builder->SetDirty(true);
}

void CLxOnePressPanel::UpdateLamps() {
  CButtonArray& buttons = Buttons();
  // Order matters: all lamps go dark, the programmed groups get their base level, and the current
  // source and destination are lit last so that they stand out from their groups.
  buttons.ClearAllLamps();
  buttons.SetLampsByFunction(kDestinationTag, kLampDim);
  for (std::int32_t tag : {kSalvoTag, kSourceTag, kPreviousSourceTag, kFreeSourceTag}) {
    buttons.SetLampsByFunction(tag, kLampAction);
  }
  const CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  // The destination's first level is the one shown: slot 0 may be a level it does not have.
  const CSingleLevelRoute* shown = xy.FindLevelAtSlot(xy.FirstAvailableSlot());
  if (xy.HasCurrentSource() && shown && shown->Source().lDevID != 0) {
    buttons.LightSourceButtonsForDevice(shown->Source().lDevID, 0);
  }
  if (xy.DestinationDevice() > 0) buttons.LightDestButtonsForDevice(xy.DestinationDevice(), 0);
}

void CLxOnePressPanel::Redraw() {
  UpdateLamps();
  SendLamps();
}

void CLxOnePressPanel::SendLamps() {
  // LampsNeedSending comes last because asking it also counts the lamps as sent, as SendBlankLamps
  // relies on. Without a session, or on a sub-panel, it is not asked and the change stays due.
  if (!Params().session || IsSubPanel() || !Buttons().LampsNeedSending()) return;
  SendLampMessage();
}

void CLxOnePressPanel::SendBlankLamps() {
  Buttons().ClearAllLamps();
  Buttons().LampsNeedSending();  // the dark lamps count as sent
  SendLampMessage();
}

std::vector<std::uint8_t> CLxOnePressPanel::LampPayload() {
  return DisplayMessagePayload(std::string(kLampTextLength, ' '), std::vector<std::uint8_t>(kLampAttributeLength, 0),
                               Buttons(), 0, Traits().buttonCount);
}

void CLxOnePressPanel::SendLampMessage() { SendLogged(kPanelOutput, LampPayload()); }

}  // namespace lx::panel
