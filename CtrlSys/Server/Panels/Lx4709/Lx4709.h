// CLx4709: the 4709 desk panel, 28 buttons and a four-line display of 8 characters. It routes
// one destination at a time: destination and preset source by device buttons, or spelled by a
// category and suffix keys, or stepped through a category with the page keys; single levels by
// level buttons or by stepping through the destination's levels; take, lock and protect, free
// and previous source, the salvos of one salvo list, a panel lock and set-up pages on the
// display (panel ID, names, versions, button brightness).
//
// A dark button does nothing, so the lamp pass of each state is also the panel's enabling rule.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CategoryNameEntry.h"
#include "MultiLineDisplay.h"
#include "PanelModelFrame.h"
#include "SetupPages.h"
#include "TextPanelModel.h"

namespace lx::panel {

class CLx4709 : public CTextPanelModel {
 public:
  static constexpr std::int32_t kButtons = 28;
  enum PanelState : std::int32_t {
    kXYSource = 0, kXYDest = 1, kSalvoList = 2, kSetupMenu = 3, kLevelSelect = 4, kLocked = 5,
  };
  static constexpr const char* kAllLevels = "AllLevel";

  CLx4709();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4709(WithoutStateTable);
  ~CLx4709() override;

  std::int32_t TypedNumber() const { return SetupPages().TypedNumber(); }
  std::int32_t Category() const { return m_name.Category(); }
  const std::string& NameText() const { return m_name.Name(); }
  std::int32_t SalvoNumber() const { return m_salvoNumber; }
  const std::vector<PanelSalvoEntry>& Salvos() const { return m_options.salvos; }
  const std::string& LevelText() const { return m_levelText; }
  std::int32_t BreakawayLevel() const { return m_breakawayLevel; }
  HRESULT PostPanelMessage(PanelUpdate update) override;

 protected:
  void CreateDisplay() override;
  void AfterConfiguration() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void EnterSetup() override;
  void LeaveSetup() override;
  void ParseConfigLine(const std::string& line) override;
  bool ParseModelLine(const std::string& keyword, std::istream& fields) override;
  void LoadLocalConfig() override;

 private:
  using Handler = void (CLx4709::*)(LxPanelButton&);

  void FillDispatchTable();
  void Bind(std::initializer_list<std::int32_t> states, std::int32_t tag, Handler handler);
  void BuildDestinationList();

  // Mode changes.
  void EnterXYSourceMode(LxPanelButton& button);
  void EnterXYDestMode(LxPanelButton& button);
  void OnXYSrcDstToggle(LxPanelButton& button);
  void OnSalvoButton(LxPanelButton& button);
  void EnterLevelSelect(LxPanelButton& button);
  void OnClearButton(LxPanelButton& button);
  void OnPanelLock(LxPanelButton& button);
  // Device buttons and route actions.
  void OnXYSourceButton(LxPanelButton& button);
  void OnXYDestButton(LxPanelButton& button);
  void OnQuickSource(LxPanelButton& button);
  void OnXYPreviousSource(LxPanelButton& button);
  void OnXYFreeSource(LxPanelButton& button);
  void OnXYDestLock(LxPanelButton& button);
  void OnXYDestProtect(LxPanelButton& button);
  void OnXYTake(LxPanelButton& button);
  void OnBroadcastToggle(LxPanelButton& button);
  void OnReverseToggle(LxPanelButton& button);
  void OnChopToggle(LxPanelButton& button);
  void OnAliasNamesToggle(LxPanelButton& button);
  // Levels.
  void OnLevelButton(LxPanelButton& button);
  void OnLevelPageUp(LxPanelButton& button);
  void OnLevelPageDown(LxPanelButton& button);
  void StepLevel(bool forward);
  void ApplyLevelSelection();
  void ResetToAllLevels();
  void LeaveLevelSelect();
  // Name entry and stepping through a category.
  void OnCategoryButton(LxPanelButton& button);
  void OnSourcePageUp(LxPanelButton& button);
  void OnSourcePageDown(LxPanelButton& button);
  void OnDestPageUp(LxPanelButton& button);
  void OnDestPageDown(LxPanelButton& button);
  void StepName(bool source, bool forward);
  void ApplyName(bool source);
  void ClearName(bool source, LxPanelButton& button);
  // Salvos.
  void OnSalvoPageUp(LxPanelButton& button);
  void OnSalvoPageDown(LxPanelButton& button);
  void OnSalvoTake(LxPanelButton& button);
  // Set-up pages.
  void OnMenuButton(LxPanelButton& button);
  void OnSetupKey(LxPanelButton& button);

  // Common steps.
  void ClearNameEntry();
  CSingleLevelRoute* CurrentSlotLevel() const;
  CSingleLevelRoute* ShownLevel() const;
  std::int32_t ShownCurrentSource() const;

  // Lamps and display.
  // The two time-outs; true when the breakaway one left level selection (and redrew).
  bool RunTimeouts();
  void SetRouteLamps(bool source);
  void SetSalvoLamps();
  void SetLevelSelectLamps();
  void SetDestinationButtonLamps();
  void SetSourceButtonLamps();
  void SetPageLamps(std::int32_t value);
  void SetTakeLamp();
  void ShowRoute();
  void ShowSalvo();

  std::int32_t m_returnState = kXYSource;
  bool m_locked = false;
  // Name entry.
  CCategoryNameEntry m_name{*this};
  std::string m_nameLine = std::string(CMultiLineDisplay::kLineWidth, ' ');
  // The keywords' options with the salvo list, and the salvo chosen in it (1-based, 0 none).
  XYPanelOptions m_options;
  std::int32_t m_salvoNumber = 0;
  // Takes and levels.
  std::int32_t m_slotCount = 0;
  std::int32_t m_selectedSlot = -1;
  std::string m_levelText = kAllLevels;
  std::int32_t m_breakawayLevel = 0;
  std::uint32_t m_takeTime = 0;
  std::uint32_t m_levelSelectTime = 0;
  std::uint32_t m_allLevelTimeoutMs = 30000;
  std::uint32_t m_breakawayTimeoutMs = 30000;
  bool m_returnAllLevel = false;
  bool m_returnFromBreakaway = false;
  // On while an alias-names button's name set is in force.
  bool m_aliasToggle = false;
  // The set-up pages and their keys.
};

// Adds the 4709's factory to a model registry.
void RegisterLx4709(PanelModelRegistry& registry);

}  // namespace lx::panel
