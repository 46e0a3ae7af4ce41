// CLx4708Cells: the 16 button cells of the 4708 (three lines of 8 characters and two attribute
// bytes each) and the three messages that carry cells, lamps and brightness to the panel. Cells
// and lamps are sent only when they changed, and repeated at least every 5 s while the panel is
// redrawn. Used under the panel's lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Lx4708PanelView.h"

namespace lx::panel {

inline constexpr std::uint16_t kLx4708DisplayCode = 289;
inline constexpr std::uint16_t kLx4708BrightnessCode = 290;

class CLx4708Cells {
 public:
  static constexpr int kCells = 16;
  static constexpr int kLines = 3;
  static constexpr int kWidth = 8;
  static constexpr int kButtons = 58;
  static constexpr std::uint32_t kResendMs = 5000;

  struct Cell {
    std::array<std::string, kLines> lines;  // 8 characters each
    std::uint8_t attributeA = 0;            // the source comes from another level
    std::uint8_t attributeB = 0;            // split sources; the selected LCD value
    bool operator==(const Cell&) const = default;
  };

  explicit CLx4708Cells(ILx4708PanelView& view);

  // Every cell blank with both attributes 0.
  void Clear();
  // The line blank-filled, then the text (at most 8 characters) centred, rounded to the left.
  void SetCellText(int cell, int line, std::string_view text);
  // The text centred over what the line holds (the rest of the line is kept).
  void PutCentred(int cell, int line, std::string_view text);
  void SetAttributeA(int cell, bool on);
  void SetAttributeB(int cell, bool on);
  const Cell& At(int cell) const { return m_cells[static_cast<std::size_t>(cell)]; }

  // Line 1 "BY", line 2 the user's name (its first 8 characters).
  void ShowLockedByUser(int cell, std::int32_t userId);

  // The message payloads: lamps of buttons 0 to 57, all 16 cells, the brightness pairs.
  static std::vector<std::uint8_t> LampsPayload(const CButtonArray& buttons);
  std::vector<std::uint8_t> CellsPayload() const;
  static std::vector<std::uint8_t> BrightnessPayload(const Lx4708Brightness& brightness);

  void SendButtonLamps();
  void SendCellDisplays();
  void SendLampsAndDisplays();
  void SendIlluminationLevels();

 private:
  std::string& Line(int cell, int line);
  void Write(int cell, int line, std::string_view text);
  bool CellsNeedSending();

  ILx4708PanelView& m_view;
  std::array<Cell, kCells> m_cells;
  std::array<Cell, kCells> m_sent;
  std::uint32_t m_lastSend = 0;
  bool m_everSent = false;
};

// Text helpers of the cell screens.
// 1 "HIGH", 2 "MEDIUM", 3 "LOW"; empty for any other code.
std::string BrightnessName(std::int32_t code);
// Up to 8 characters into the first line, the next 8 into the second.
std::array<std::string, 2> SplitIntoTwoLines(std::string_view text);
// The first 7 characters into the first line, the rest into the second.
std::array<std::string, 2> SplitVersionText(std::string_view text);
// A panel-ID entry right-aligned in 8 underscores; "________" for 0, "ID ERROR" when it does not
// fit.
std::string FormatPanelIdEntry(std::int64_t entry);
// The category name with the typed text behind it in a field of 8 underscores; when both do not
// fit, the end of the typed text is kept; a name of 8 or more characters alone.
std::string ComposeNameField(std::string_view categoryName, std::string_view typed);
// The text in a field of `width` underscores.
std::string UnderscoreField(std::string_view text, std::size_t width);

}  // namespace lx::panel
