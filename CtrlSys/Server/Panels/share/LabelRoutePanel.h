// CLxLabelRoutePanel: what the label panels that route (4740, 4741) do alike, on the label-panel
// frame: one destination at a time (XY) or a multi-destination list (MD) from device buttons and
// SELECTION buttons (the XY levels or the MD entries), take, dest lock and protect, presets and
// take options, salvos armed and taken, navigation, the alias-set toggle and the panel lock;
// and the faces of these states (lamps and labels). A model gives its state numbers, binds these
// handlers in its table beside its own, and draws its own states, menu and display.
//
// PANEL LOCK darkens every button but itself and unlocks with the same button, without a PIN.
#pragma once

#include <cstdint>
#include <vector>

#include "CategoryNameEntry.h"
#include "LabelPanelModel.h"

namespace lx::panel {

// The model's numbers of the states these handlers move between.
struct LabelRouteStates {
  std::int32_t xy;
  std::int32_t md;
  std::int32_t salvoArmed;
  std::int32_t locked;
  // The device lists of a category, entered by CATEGORY buttons without a page of their own.
  std::int32_t xySourceList;
  std::int32_t xyDestinationList;
  std::int32_t mdSourceList;
  std::int32_t mdDestinationList;
  // LEVEL ASSIGN: a source level chosen on a SELECTION button, then the destination level.
  std::int32_t levelAssignSource;
  std::int32_t levelAssignDestination;
  // A device named by suffix keys on a page of its own, entered by a CATEGORY button with one.
  std::int32_t xySourceDescriptor;
  std::int32_t xyDestinationDescriptor;
  std::int32_t mdSourceDescriptor;
  std::int32_t mdDestinationDescriptor;
};

// Where a model's device lists put their keys: BACK (the previous list page, or out of the list
// on its first page), FORWARD (the next page) and, in source lists, TAKE; the devices fill the
// buttons below FORWARD that are none of these, in index order. Both page keys light in
// `keyColour`, active when the current device is on the page they lead to.
struct DeviceListLayout {
  std::int32_t backKey;
  std::int32_t forwardKey;
  std::int32_t takeKey;
  std::uint8_t keyColour;
};

class CLxLabelRoutePanel : public CLxLabelPanelModel {
 public:
  static constexpr std::int32_t kSelectionStep = 8;

  // `entryMarker`: the cell's marker that shows an MD entry whose levels take other sources.
  CLxLabelRoutePanel(const PanelModelTraits& traits, const LabelRouteStates& states,
                     const DeviceListLayout& listLayout, std::uint8_t LabelCell::*entryMarker,
                     LabelMessageForm labelForm = LabelMessageForm::kHalvesOneMarker);

  std::int32_t PreviousState() const { return m_previousState; }
  bool PanelLocked() const { return m_panelLocked; }

 protected:
  using Handler = void (CLxLabelRoutePanel::*)(LxPanelButton&);
  // The handlers of the XY, MD, salvo, locked and device-list states, as both models bind them;
  // in the lists every function code up to 46 and from 52 to `lastListCode` is a list key.
  void BindRouteHandlers(std::int32_t lastListCode);
  bool InDeviceList() const;
  bool InLevelAssign() const { return State() == m_states.levelAssignSource || State() == m_states.levelAssignDestination; }
  // The faces of the two LEVEL ASSIGN steps.
  void ShowLevelAssignFaces();
  bool InDescriptorPage() const;
  bool DescriptorNamesSource() const;
  bool DescriptorServesMD() const;
  // The faces of a descriptor page: its keys, and the suffixes that lead on lit.
  void ShowDescriptorFaces();
  // The lamps and labels of the device list shown.
  void ShowDeviceList();
  void Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler);
  void ResetToDefaultState() override;
  bool InMultiDestinationState() const override { return State() == m_states.md; }
  // The model's display drops its message text (after a take, a selection).
  virtual void ClearDisplayMessage() {}
  // The model's display shows the descriptor typed so far.
  virtual void ShowDescriptor(const std::string& descriptor) { (void)descriptor; }

  // Common steps.
  CSingleLevelRoute* CurrentXYLevel() const;
  void EndMDSelection();
  void DropShortError();
  bool RunXYTake();
  void TakeXYPresets();
  bool RunMDTake();
  // The XY preset, its levels contracted or expanded as LEVELS CONTRACT and LEVEL EXPANDER last chose.
  void PresetXY(std::int32_t device);
  void SetMDPreset(std::int32_t device);
  void ProgramMDSlot(std::int32_t device);
  void SetXYDestinationFromMD(std::int32_t device);
  void RegisterSalvoButtons();
  void ExitSalvoState();

  // Handlers of both modes.
  void OnDefaultState(LxPanelButton& button);
  void OnModeToggle(LxPanelButton& button);
  void OnChop(LxPanelButton& button);
  void OnBroadcast(LxPanelButton& button);
  void OnReverse(LxPanelButton& button);
  void OnNavigate(LxPanelButton& button);
  void OnBack(LxPanelButton& button);
  void OnAliasToggle(LxPanelButton& button);
  void OnPanelLock(LxPanelButton& button);
  // XY.
  void OnXYSource(LxPanelButton& button);
  static bool IsDisplayFace(const LxPanelButton& button);
  void OnXYQuickSource(LxPanelButton& button);
  void OnXYDestination(LxPanelButton& button);
  void OnXYSourceDest(LxPanelButton& button);
  void OnXYTake(LxPanelButton& button);
  void OnXYPreviousSource(LxPanelButton& button);
  void OnXYFreeSource(LxPanelButton& button);
  void OnXYPresetRelease(LxPanelButton& button);
  void OnXYDestLock(LxPanelButton& button);
  void OnXYDestProtect(LxPanelButton& button);
  void OnXYHold(LxPanelButton& button);
  void OnXYSavePreset(LxPanelButton& button);
  void OnXYClearPreset(LxPanelButton& button);
  void OnXYSelect(LxPanelButton& button);
  void OnXYPageUp(LxPanelButton& button);
  void OnXYPageDown(LxPanelButton& button);
  void OnLevelExpander(LxPanelButton& button);
  void OnLevelsContract(LxPanelButton& button);
  // MD.
  void OnMDSource(LxPanelButton& button);
  void OnMDQuickSource(LxPanelButton& button);
  void OnMDDestination(LxPanelButton& button);
  void OnMDTake(LxPanelButton& button);
  void OnMDPreviousSource(LxPanelButton& button);
  void OnMDFreeSource(LxPanelButton& button);
  void OnMDPresetRelease(LxPanelButton& button);
  void OnMDDestLock(LxPanelButton& button);
  void OnMDDestProtect(LxPanelButton& button);
  void OnMDHold(LxPanelButton& button);
  void OnMDSavePreset(LxPanelButton& button);
  void OnMDClearPreset(LxPanelButton& button);
  void OnMDSelect(LxPanelButton& button);
  void OnMDPageUp(LxPanelButton& button);
  void OnMDPageDown(LxPanelButton& button);
  // LEVEL ASSIGN: a preset mapping from a source level of the preset source to a destination level.
  void OnLevelAssign(LxPanelButton& button);
  void OnLevelAssignSelect(LxPanelButton& button);
  void OnLevelAssignClear(LxPanelButton& button);
  // Descriptor pages.
  void OnDescriptorSuffix(LxPanelButton& button);
  void OnDescriptorClear(LxPanelButton& button);
  void OnDescriptorBack(LxPanelButton& button);
  void OnDescriptorTake(LxPanelButton& button);
  void OnDescriptorClearPreset(LxPanelButton& button);
  void OnDescriptorHold(LxPanelButton& button);
  // The device the descriptor names, applied to the route the page serves.
  void ResolveDescriptor();
  // Categories and their device lists.
  void OnCategory(LxPanelButton& button);
  void OnDeviceListKey(LxPanelButton& button);
  // The devices of the list shown (of the chosen category, in the list's device type).
  std::vector<std::int32_t> ListDevices() const;
  std::vector<std::int32_t> ListSlots() const;
  bool InCategory(std::int32_t category, std::int32_t type, std::int32_t device) const;
  void LeaveDeviceList();
  // Salvos.
  void OnSalvo(LxPanelButton& button);
  void OnSalvoSelect(LxPanelButton& button);
  void OnSalvoTake(LxPanelButton& button);

  // How the page keys move: the display's first line or the selection buttons' first level or
  // entry (`byButtons`, lit only while the move stays within the levels or the list's limit),
  // and by how much. By default the paging divider decides, with a step of eight otherwise.
  struct PagingRule {
    bool display;
    bool byButtons;
    std::int32_t step;
  };
  virtual PagingRule Paging();

  // Faces (LabelRouteFaces.cpp): every rule starts from all lamps dark.
  std::int32_t SelectionButtonCount();
  void ShowRouteFaces(bool md);
  void ShowLevelOnButton(LxPanelButton& button);
  void ShowLevelGroupLamp(LxPanelButton& button);
  void ShowMDEntryOnButton(LxPanelButton& button);
  bool IsSelectionReachable(std::int32_t page, std::int32_t device, bool source, std::vector<std::int32_t>* visited) const;
  void ShowPagingLamps(bool md);
  void ShowSalvoLamps();
  void ShowLockedFaces();

  LabelRouteStates m_states;
  const DeviceListLayout& m_listLayout;
  std::uint8_t LabelCell::*m_entryMarker;
  std::int32_t m_sourceCategory = -1;
  std::int32_t m_destinationCategory = -1;
  std::int32_t m_categoryColour = 0;
  std::int32_t m_xyListPage = 0;
  std::int32_t m_assignSourceLevel = 0;
  CCategoryNameEntry m_descriptor{*this};
  std::int32_t m_mdListPage = 0;
  std::int32_t m_previousState;
  std::int32_t m_salvoReturnState;
  bool m_xyHold = false;
  bool m_mdHold = false;
  bool m_presetHold = false;
  bool m_levelsContracted = false;  // the level-group flag of every XY preset
  std::int32_t m_presetSource = 0;
  std::int32_t m_mdSlotToProgram = -1;
  std::int32_t m_xyOffset = 0;  // first XY level on the selection buttons
  std::int32_t m_xyDisplayOffset = 0;
  std::int32_t m_mdOffset = 0;  // first MD entry on the selection buttons
  std::int32_t m_mdDisplayOffset = 0;
  bool m_aliasToggle = false;
  bool m_panelLocked = false;
  std::int32_t m_salvoButton = -1;
};

}  // namespace lx::panel
