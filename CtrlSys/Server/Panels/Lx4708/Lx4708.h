// CLx4708: the desk panel with 58 buttons and 16 button cells, each a display of three lines of
// eight characters. It routes on an XY destination and on the multi-destination list, picks
// devices by source buttons or by building a descriptor from category and suffix buttons, maps
// source levels to destination levels, keeps eight presets of the list, runs salvos, has a
// set-up menu with a phone-style keypad, and can be locked.
//
// Presses are dispatched through a table of input states by button function; after each press
// and each notification the panel redraws its cells, recomputes every lamp for the state and
// sends what changed. Every handler and every redraw runs under the panel lock.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "LocalSalvoManager.h"
#include "Lx4708PanelView.h"
#include "Lx4708Screens.h"
#include "PanelModelFrame.h"

namespace lx::panel {

class CLx4708 : public CLxPanelModel, public ILx4708PanelView {
 public:
  static constexpr std::int32_t kButtonCount = 58;
  static constexpr std::int32_t kMaxCells = 16;
  static constexpr std::int32_t kDefaultPresetTimeoutMs = 30000;

  CLx4708();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4708(WithoutStateTable);
  ~CLx4708() override;
  static void Register(PanelModelRegistry& models);

  bool Initialize(const LxPanelStartParams& params) override;

  // What the panel shows; the tests look at it too.
  CLx4708Screens& Screens() { return *m_screens; }
  // What the tests look at.
  Lx4708PanelState ReturnState() const { return m_returnState; }
  const TakeFlagsText& TakeOptions() const { return m_takeFlags; }
  std::int32_t PresetTimeoutMs() const { return m_presetTimeoutMs; }
  bool XYHold() const { return m_xyHold; }
  bool MDHold() const { return m_mdHold; }
  std::int32_t CurrentXYPresetSource() const { return m_xyPresetSource; }
  const std::string& SourceNameText() const { return m_source.name; }
  const std::string& DestNameText() const { return m_dest.name; }
  bool NameScroll() const { return m_nameScroll; }
  std::uint32_t NameSet() const { return m_nameTable; }
  // The MD slots the page of the MD page offset shows hold an entry of `device`.
  bool IsDuplicateMDRouteOnSameLx4708Page(std::int32_t device) const;

  // ILx4708PanelView.
  bool HasSession() const override;
  HRESULT SendToPanel(std::uint16_t code, std::vector<std::uint8_t> payload) override;
  std::uint32_t TickCount() const override;
  void Log(LxLocalLogMode level, const std::string& text) const override { CLx470xPanel::Log(level, text); }
  CButtonArray& Buttons() override { return CLxPanelModel::Buttons(); }
  CRouteBuilder& RouteBuilder() override { return *CLx470xPanel::RouteBuilder(); }
  CLxLocalSalvoMgr& LocalSalvos() override { return m_localSalvos; }
  Lx4708Brightness& Brightness() override { return m_brightness; }
  Lx4708PanelIdentity Identity() const override;
  Lx4708NameEntry NameEntry() const override;
  std::string UserName(std::int32_t userId) const override;
  Lx4708PanelState InputState() const override { return static_cast<Lx4708PanelState>(State()); }
  std::int32_t CellCount() const override { return m_cellCount; }
  std::int32_t MDPageOffset() const override { return m_mdPageOffset; }
  std::int32_t XYLevelPageOffset() const override { return m_xyLevelPageOffset; }
  std::int32_t TypedPageNumber() const override { return m_typedPageNumber; }
  std::int32_t RememberedXYDestination() const override { return m_rememberedXYDestination; }
  bool PageLockExpired() const override { return m_pageLockExpired; }
  bool HasMappedSourceLevels(const CMultiDstRouteEntry& entry) const override;
  bool HasSplitSources(const CMultiDstRouteEntry& entry) const override;
  void UpdateLamps() override;
  void EnterState(Lx4708PanelState state) override;
  void ReturnFromState(Lx4708PanelState leaving) override;
  void EnterSalvoList() override;
  void ReturnFromSalvoList() override;
  bool SaveLocalConfig() override;
  void LoadIllumination() override;
  void LoadLocalConfig() override;
  std::string PresetName(int slot) const override;
  void SavePreset(int slot, const std::string& description) override;
  void LoadPreset(int slot) override;
  bool PanelIdChangeOption() const override { return Settings().userProgram; }
  std::int32_t SystemPin() const override { return Params().systemPin; }
  HRESULT RequestPanelIdChange(std::int32_t newId) override { return CLx470xPanel::RequestPanelIdChange(newId); }
  HRESULT SendVersionRequest() override { return CLx470xPanel::SendVersionRequest(); }

 protected:
  void AfterConfiguration() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void ShowDownloadScreen() override;
  bool InMultiDestinationState() const override;
  void ParseConfigLine(const std::string& line) override;
  bool ParseModelLine(const std::string& keyword, std::istream& fields) override;

 private:
  using Handler = int (CLx4708::*)(LxPanelButton*);
  // The name being built for one side.
  struct NameBuild {
    std::int32_t category = -1;
    std::string name;      // the descriptor compared with the database's
    std::string cellText;  // what the cells show of it, at most 8 characters
    bool categoryOnly = false;
  };
  struct CategoryPlace {
    std::int32_t index = -1;
    std::int32_t type = 0;
    std::int32_t position = 0;
    std::int32_t count = 0;
  };

  void BuildStateTable();
  // Binds with the lit-button test (the handler runs only for a lit button) or without it.
  void Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler);
  void BindUntested(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler);
  // The screens' handlers, which test the button themselves.
  using ScreenHandler = std::function<int(const LxPanelButton*)>;
  void BindScreen(Lx4708PanelState state, const char (&tag)[5], ScreenHandler handler);
  void BindScreenHandlers();
  void StartPageLockTimer();

  // Shared steps.
  bool MDStartIsIdle() const { return m_continuousScrolling; }
  Lx4708PanelState MDStartState() const { return m_continuousScrolling ? kMDIdle : kMDSource; }
  void GoToMDStartState();
  void ResetTakeFlags();
  void ClearSourceName();
  void ClearDestName();
  void ClearBothNames();
  std::int32_t LevelSlotForCell(std::int32_t cell) const;
  bool HasXYSecondaryPreset();
  void ClearStaleTakeError(std::int32_t takeable);
  void TakeXY();
  void ApplyPresetDefaults();
  void SelectConfiguredXYDestination();

  // Handlers (0 when acted, -1 without a record, -2 for a dark button).
  int OnDefaultState(LxPanelButton* button);
  int OnAliasNamesToggle(LxPanelButton* button);
  int OnBroadcastToggle(LxPanelButton* button);
  int OnReverseToggle(LxPanelButton* button);
  int OnChopToggle(LxPanelButton* button);
  int OnCategoryShift(LxPanelButton* button);
  int OnClearXYSource(LxPanelButton* button);
  int OnClearXYPresets(LxPanelButton* button);
  int OnClearMDSource(LxPanelButton* button);
  int OnClearMDDest(LxPanelButton* button);
  int OnClearMDPresets(LxPanelButton* button);
  int OnClearXYSourceName(LxPanelButton* button);
  int OnClearXYDestName(LxPanelButton* button);
  int OnClearMDSourceName(LxPanelButton* button);
  int OnClearMDDestName(LxPanelButton* button);
  int OnSelectMDCell(LxPanelButton* button);
  int OnSelectXYLevel(LxPanelButton* button);
  int OnLevelAssign(LxPanelButton* button);
  int OnLevelMapSelect(LxPanelButton* button);
  int OnCancelLevelMap(LxPanelButton* button);
  int OnMDDestLock(LxPanelButton* button);
  int OnMDDestProtect(LxPanelButton* button);
  int OnXYDestLock(LxPanelButton* button);
  int OnXYDestProtect(LxPanelButton* button);
  int OnMDFreeSource(LxPanelButton* button);
  int OnXYFreeSource(LxPanelButton* button);
  int OnMDPreviousSource(LxPanelButton* button);
  int OnXYPreviousSource(LxPanelButton* button);
  int OnMDGangTake(LxPanelButton* button);
  int OnMDTake(LxPanelButton* button);
  int OnXYTake(LxPanelButton* button);
  int OnXYTakeButton(LxPanelButton* button);
  int OnMDHoldToggle(LxPanelButton* button);
  int OnXYHoldToggle(LxPanelButton* button);
  int OnMDPageDown(LxPanelButton* button);
  int OnMDPageUp(LxPanelButton* button);
  int OnXYPageDown(LxPanelButton* button);
  int OnXYPageUp(LxPanelButton* button);
  int OnClearPageNumber(LxPanelButton* button);
  int OnPageNumberDigit(LxPanelButton* button);
  int OnMDListPageDown(LxPanelButton* button);
  int OnMDListPageUp(LxPanelButton* button);
  int OnMDSourceButton(LxPanelButton* button);
  int OnXYSourceButton(LxPanelButton* button);
  int OnLevelsExpand(LxPanelButton* button);
  int OnLevelsContract(LxPanelButton* button);
  int OnXYMDModeToggle(LxPanelButton* button);
  int EnterXYSourceMode(LxPanelButton* button);
  int EnterXYDestMode(LxPanelButton* button);
  int EnterMDSourceMode(LxPanelButton* button);
  int EnterMDDestMode(LxPanelButton* button);
  int OnXYSrcDstToggle(LxPanelButton* button);
  int OnMDSrcDstToggle(LxPanelButton* button);
  int OnPanelLock(LxPanelButton* button);
  int OnLoadPreset(LxPanelButton* button);
  int OnSavePreset(LxPanelButton* button);
  int OnSalvoButton(LxPanelButton* button);
  int OnMenuButton(LxPanelButton* button);
  int OnCategoryXYSource(LxPanelButton* button);
  int OnCategoryXYDest(LxPanelButton* button);
  int OnCategoryMDSource(LxPanelButton* button);
  int OnCategoryMDDest(LxPanelButton* button);
  int OnSuffixXYSourceName(LxPanelButton* button);
  int OnSuffixXYDestName(LxPanelButton* button);
  int OnSuffixMDSourceName(LxPanelButton* button);
  int OnSuffixMDDestName(LxPanelButton* button);

  // Name entry (Lx4708Names.cpp).
  std::int32_t CategoryParam(const LxPanelButton& button, bool source) const;
  bool LookUpCategoryName(std::int32_t category);
  void AppendSuffix(NameBuild* build, std::int32_t suffixId);
  // Removes the last suffix; false when there was none.
  bool RemoveLastSuffix(NameBuild* build);
  std::int32_t ResolveName(const NameBuild& build, bool mdSide);
  void ApplyXYSourceName();
  void ApplyXYDestName();
  void SelectXYDestination(std::int32_t device);
  void ApplyMDSourceName();
  void ApplyMDDestName();
  void SetMDPresetSource(std::int32_t device);
  bool FindCategoryPlace(const NameBuild& build, std::int32_t type, CategoryPlace* place);
  void StepNameInCategory(NameBuild* build, std::int32_t type, bool next);
  void StepSourceNameInCategory(bool next);
  // Page-down in a name state whose category was only just chosen starts stepping.
  bool StartNameScroll(NameBuild* build);

  // Lamps (Lx4708Lamps.cpp).
  void LightXYSourceLamps();
  void LightXYDestLamps();
  void LightMDIdleLamps();
  void LightMDSourceLamps();
  void LightMDDestLamps();
  void LightLevelMapLamps(bool sourceLevel);
  void LightCategoryButtons(bool source);
  void LightNameBuilding(bool source, const NameBuild& build);
  void LightSourceChoice(bool naming);
  void LightTakeOptionLamps(std::int32_t dim, std::int32_t bright);
  void LightAliasLamp();
  bool LightNamePageButtons(std::int32_t lamp);
  void LightXYPageButtons(std::int32_t lamp);
  void LightMDPageButtons(std::int32_t lamp);
  void LightMDListPageButtons(std::int32_t lamp);
  void Lamp(const char (&tag)[5], std::int32_t lamp);
  void Lamps(std::initializer_list<const char*> tags, std::int32_t lamp);
  bool MessagesPending() const;
  std::int32_t LitCellSlot() const;

  // Local file and presets (Lx4708Files.cpp).
  std::string PresetPath(int slot) const;
  void LoadPresetsDisplay();
  void ClearPresetNames();
  void ApplyBrightnessLimits(bool dimBelowBrightOnly);

  std::unique_ptr<CLx4708Screens> m_screens;
  std::int32_t m_cellCount = kMaxCells;
  Lx4708PanelState m_returnState = kMDIdle;
  Lx4708PanelState m_salvoReturnState = kMDIdle;
  Lx4708Brightness m_brightness;
  CLxLocalSalvoMgr m_localSalvos;
  std::array<std::string, kPresetSlots> m_presetNames;
  std::int32_t m_presetTimeoutMs = kDefaultPresetTimeoutMs;
  bool m_pageLockOption = false;
  bool m_pageLockExpired = false;
  std::uint32_t m_pageLockStart = 0;
  bool m_defaultSourceMaster = false;
  bool m_enableDestLock = true;
  bool m_enableDestProtect = true;
  bool m_clearPresetOnSelect = false;
  bool m_continuousScrolling = true;
  bool m_clearPresetMapping = false;
  bool m_categoryShiftEnabled = false;
  bool m_categoryShiftActive = false;
  bool m_levelContract = false;
  bool m_aliasNamesActive = false;
  std::uint32_t m_savedNameSet = 0;
  bool m_xyHold = false;
  bool m_mdHold = false;
  NameBuild m_source;
  NameBuild m_dest;
  std::vector<std::int32_t> m_suffixLengths;
  bool m_nameScroll = false;
  std::int32_t m_mdPageOffset = 0;
  std::int32_t m_xyLevelPageOffset = 0;
  std::int32_t m_typedPageNumber = 0;
  std::int32_t m_xyPresetSource = 0;
  std::int32_t m_rememberedXYDestination = 0;
  std::int32_t m_pendingSourceLevel = 0;
  std::int32_t m_pendingDestLevel = 0;
};

}  // namespace lx::panel
