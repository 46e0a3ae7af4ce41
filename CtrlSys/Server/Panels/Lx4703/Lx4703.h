// CLx4703: the 4703 desk panel, 38 buttons and a two- or three-line display of 8 characters
// (three lines on hardware type 10). An XY panel for one destination at a time: destination and
// preset source by device buttons, or keyed in by a category and suffix keys that spell the
// device's descriptor, or paged through a category; levels for breakaway, take, lock and protect
// of the destination, free and previous source, a salvo mode over the panel's salvo list, a
// set-up menu on the display and a panel lock.
//
// States: 0 source mode, 1 destination mode, 2 salvo mode, 3 set-up menu, 4 panel locked. A
// dark button does nothing: the lamps are also the panel's enabling rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CategoryNameEntry.h"
#include "MultiLineDisplay.h"
#include "PanelModelFrame.h"
#include "SetupPages.h"
#include "TextPanelModel.h"

namespace lx::panel {

class CLx4703 : public CTextPanelModel {
 public:
  static constexpr std::int32_t kButtons = 38;
  enum PanelState : std::int32_t { kSourceMode = 0, kDestinationMode = 1, kSalvoMode = 2, kSetupMenu = 3, kLocked = 4 };

  CLx4703();
  // Reads configuration only: see WithoutStateTable.
  explicit CLx4703(WithoutStateTable);
  ~CLx4703() override;

  const std::string& Descriptor() const { return m_name.Name(); }
  std::int32_t Category() const { return m_name.Category(); }
  std::int32_t SalvoIndex() const { return m_salvoIndex; }
  const std::vector<PanelSalvoEntry>& Salvos() const { return m_options.salvos; }

 protected:
  void CreateDisplay() override;
  void ResetToDefaultState() override;
  void Redraw() override;
  void EnterSetup() override;
  void LeaveSetup() override;
  bool ParseModelLine(const std::string& keyword, std::istream& fields) override;

 private:
  using Handler = void (CLx4703::*)(LxPanelButton&);
  void BuildStateTable();
  void Bind(std::initializer_list<std::int32_t> states, std::int32_t tag, Handler handler);

  // Handlers.
  void OnSource(LxPanelButton& button);
  void OnQuickSource(LxPanelButton& button);
  void OnDestination(LxPanelButton& button);
  void OnDestLock(LxPanelButton& button);
  void OnDestProtect(LxPanelButton& button);
  void OnLevel(LxPanelButton& button);
  void OnPreviousSource(LxPanelButton& button);
  void OnFreeSource(LxPanelButton& button);
  void OnTake(LxPanelButton& button);
  void OnSalvoMode(LxPanelButton& button);
  void OnChop(LxPanelButton& button);
  void OnBroadcast(LxPanelButton& button);
  void OnReverse(LxPanelButton& button);
  void OnSourceShift(LxPanelButton& button);
  void OnDestShift(LxPanelButton& button);
  void OnCategoryShift(LxPanelButton& button);
  void OnAlternateNames(LxPanelButton& button);
  void OnPanelLock(LxPanelButton& button);
  void OnSourceMode(LxPanelButton& button);
  void OnDestinationMode(LxPanelButton& button);
  void OnToggleMode(LxPanelButton& button);
  void OnCategory(LxPanelButton& button);
  void OnClear(LxPanelButton& button);
  void OnPageUp(LxPanelButton& button);
  void OnPageDown(LxPanelButton& button);
  void OnNextSalvo(LxPanelButton& button);
  void OnPreviousSalvo(LxPanelButton& button);
  void OnSalvoTake(LxPanelButton& button);
  void OnMenu(LxPanelButton& button);
  void OnSetupKey(LxPanelButton& button);

  // Common steps.
  void ResetEntry();
  void EnterMode(std::int32_t state);
  CSingleLevelRoute* ShownLevel() const;
  std::int32_t PresetDeviceOf(const CSingleLevelRoute* level) const;

  // Device entry by category and descriptor; `source` picks the side (device type 1 or 2).
  void LookUp(bool source);
  void Page(bool next);

  // Lamps.
  void UpdateLamps();
  void SetModeLamps(bool source);
  void SetSalvoModeLamps();
  void SetDestButtonLamps();
  void SetSourceButtonLamps();
  void SetCategoryKeyLamps(bool source);
  void SetLockProtectLamps();
  void SetPageLamps(std::int32_t lamp);
  void SetOptionLamps();
  std::int32_t ShownSource() const;

  // Display.
  void ShowRouteMode(bool source);
  void ShowSalvoMode();

  // Set-up menu.

  bool m_categoryShiftEnabled = false;
  bool m_categoryShift = false;
  std::string m_categoryLine = std::string(8, ' ');
  bool m_alternateNames = false;
  bool m_sourceShift = false;
  bool m_destShift = false;
  std::int32_t m_selectedLevel = 0;
  std::int32_t m_savedState = kSetupMenu;
  CCategoryNameEntry m_name{*this};
  XYPanelOptions m_options;
  static const SetupKeyLayout kSetupKeys;
  std::int32_t m_salvoIndex = 0;
};

// Adds the 4703's factory to a model registry.
void RegisterLx4703(PanelModelRegistry& registry);

}  // namespace lx::panel
