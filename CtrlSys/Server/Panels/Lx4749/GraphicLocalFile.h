// The local file of the graphic desk panels (local.749, local.742 in the panel's folder): the
// button illumination levels and the fourteen LCD colour levels the operator sets in the panel
// menu, the XY destination chosen last, and the panel-local salvos. The panel writes it whole
// (CR LF line ends, tab-separated fields) and reads it back at start-up and when its menu or a
// salvo button asks.
//
// Reading never fails: unknown lines are skipped, a malformed line leaves what it would have set
// as it was, levels are bounded by PanelIllumination::Check and colour levels outside their
// row's range take the row's default. Salvo labels and names are whole tab fields, so names with
// blanks come back whole; a salvo file name keeps no folder (it names a file of the panel's salvo
// folder), and a salvo line without a label is skipped and counted (the panel bounds the index,
// as for every local file).
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "PanelLocalFile.h"

namespace lx::panel {

inline constexpr int kLcdColourRows = 14;
inline constexpr std::size_t kLocalSalvoLabelLength = 18;
using LcdColours = std::array<std::int32_t, kLcdColourRows>;

// Row r (from 1) of the colour menu: odd rows are the high-intensity form of a colour and take 1
// (brighter) or 2, even rows the low-intensity form and take 2 or 3 (darker).
constexpr std::int32_t BrightestColourLevel(int row) { return row % 2 == 1 ? 1 : 2; }
constexpr std::int32_t DarkestColourLevel(int row) { return row % 2 == 1 ? 2 : 3; }
LcdColours DefaultLcdColours();

struct GraphicLocalSettings {
  std::optional<PanelIllumination> illumination;
  std::optional<LcdColours> colours;
  std::optional<std::int32_t> xyDestination;
  std::vector<LocalSalvoRow> salvos;
  std::int32_t skippedSalvos = 0;
};

std::string FormatGraphicLocalFile(const std::string& deviceType, const PanelIllumination& illumination,
                                   const LcdColours& colours, std::int32_t xyDestination,
                                   const std::vector<LocalSalvoRow>& salvos);
GraphicLocalSettings ParseGraphicLocalFile(std::istream& in);
// Nothing when the file cannot be opened.
std::optional<GraphicLocalSettings> ReadGraphicLocalFile(const std::string& path);

}  // namespace lx::panel
