// CLx4754: the 4754 desk panel, 54 buttons with three-line LCD labels and an eight-line display
// window. It is the graphic panels' shared XY/MD behaviour (states 0 to 18) with the cells where
// its buttons differ: page keys on its suffix pages and its info page, the display's paging
// divider and toggle, and the multi-destination page-number entry. It is no expansion master.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "DeferredCall.h"
#include "GraphicXYMDPanel.h"
#include "PanelDisplay.h"

namespace lx::panel {

class CLx4754 : public CGraphicXYMDPanel {
 public:
  static constexpr std::int32_t kButtons = 54;
  // The route pages' XY screen sends three label groups at once, then each further group after
  // this pause, taken on the panel's deferred call with no lock held meanwhile.
  static constexpr std::size_t kGroupsBeforePause = 3;
  static constexpr std::chrono::milliseconds kLabelGroupPause{10};

  CLx4754();
  ~CLx4754() override;

  bool PagingDivider() const { return m_pagingDivider; }
  bool PageVfdOnly() const { return m_pageVfdOnly; }
  bool DisplayAndButtons() const { return m_displayMode; }
  bool UseCategoryColour() const { return m_useCategoryColour; }
  // The screen the display window shows (null before the start), and whether it shows now.
  const CPanelDisplay* Screen() const { return m_screen.get(); }
  bool WindowShowsScreen() const { return m_windowShowsScreen; }
  // Label groups of the last send still held back (read under the panel lock).
  std::size_t LabelGroupsHeldBack() const { return m_pacedGroups.size(); }
  // The window's buttons: the first five of each of the three rows.
  static std::int32_t WindowButton(int row, int column);
  static bool InWindow(std::int32_t button);

 protected:
  void BindModelCells() override;
  std::initializer_list<const char*> CatchAllIgnored() const override;
  bool ParseOwnLine(const std::string& keyword, std::istream& fields) override;
  bool UsesCategoryColour() const override { return m_useCategoryColour; }
  CScreenModel* SpellingScreen() override { return m_screen.get(); }
  void CreateDisplay() override;
  void DrawScreen() override;
  bool KeepsThreeLineLayout(std::int32_t button) const override;
  void SendLabelGroups(std::vector<std::vector<std::uint8_t>> groups) override;
  void StopDeferredCalls() override {
    m_groupPacer.Stop();
    CGraphicXYMDPanel::StopDeferredCalls();
  }

 private:
  // Whether the redraw of the current state shows the XY screen, whose label groups are paced.
  bool PacesLabelGroups() const;
  // The next held-back label group (on the deferred call, under the panel lock).
  void SendNextPacedGroup();
  // The display window (Lx4754Screen.cpp).
  void LightColourThree();
  void ShowInfoScreen();
  void ClearDisplayWindow();
  void WriteWindow(int row, int column, int line, std::string_view text);
  std::string_view ScreenLine(int line) const;
  void CopyScreenLines();
  void CopyScreenColumns(std::int32_t state);
  void SetWindowLamps();

  bool m_useCategoryColour = false;
  std::unique_ptr<CPanelDisplay> m_screen;
  bool m_windowShowsScreen = false;
  // The groups of the last send still to go, under the panel lock: a newer send replaces them.
  std::deque<std::pair<std::size_t, std::vector<std::uint8_t>>> m_pacedGroups;
  CDeferredCall m_groupPacer;
};

// Adds the 4754's factory to a model registry.
void RegisterLx4754(PanelModelRegistry& registry);

}  // namespace lx::panel
