/*
 * Converts a label panel's local settings between their tab-separated text file, plain numbers in
 * memory and the bytes of the illumination message. Reading goes line by line by keyword and
 * passes over unknown lines and level lists it cannot read in full, so a setting the file lacks
 * stays unset and the caller keeps its own value. Formatting writes the same three keywords back.
 * Levels stay integers until IlluminationLevels narrows them for the panel.
 */
#include "LabelPanelLocalFile.h"

#include <fstream>
#include <sstream>

#include "PanelFields.h"

namespace lx::panel {

namespace {

// A level outside 0 to 255 becomes 0 instead of wrapping: 300 gives 0, where a bare cast would
// give 44.
std::uint8_t LevelByte(std::int32_t level) {
  return level >= 0 && level <= 0xFF ? static_cast<std::uint8_t>(level) : 0;
}

}  // namespace

LcdColourLevels DefaultLcdColourLevels() {
  LcdColourLevels levels{};
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = i % 2 == 0 ? 1 : 3;
  return levels;
}

LabelPanelLocalSettings ReadLabelPanelLocalFile(std::istream& in) {
  LabelPanelLocalSettings settings;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string keyword;
    ReadTabField(fields, &keyword);
    if (keyword == "PANEL_BUTTON_ILLUMINATION") {
      LabelPanelIllumination levels;
      if (!(fields >> levels.high >> levels.low)) continue;
      // The low level must lie below the high one; a pair such as 5 and 5 is replaced as a whole
      // by the defaults.
      if (levels.low >= levels.high) levels = LabelPanelIllumination{};
      settings.illumination = levels;
    } else if (keyword == "PANEL_LCD_ILLUMINATION") {
      LcdColourLevels levels{};
      bool complete = true;
      // After the first level that fails to read the rest are not tried, and a short list leaves
      // lcdLevels as it was.
      for (std::int32_t& level : levels) complete = complete && static_cast<bool>(fields >> level);
      if (complete) settings.lcdLevels = levels;
    } else if (keyword == "LOCAL_SALVO_INDEX_ENTRY") {
      LocalSalvoRow row;
      if (!(fields >> row.number)) continue;
      ReadTabField(fields, &row.label);
      row.label = row.label.substr(0, kLabelPanelSalvoNameLength);
      std::string name;
      ReadTabField(fields, &name);
      row.fileName = LocalSalvoFileName(name);
      settings.salvos.push_back(std::move(row));
    }
  }
  return settings;
}

std::optional<LabelPanelLocalSettings> ReadLabelPanelLocalFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return ReadLabelPanelLocalFile(in);
}

std::string FormatLabelPanelLocalFile(const std::string& deviceType, const LabelPanelIllumination& illumination,
                                      const LcdColourLevels& lcdLevels, const std::vector<LocalSalvoRow>& salvos) {
  std::ostringstream out;
  out << PanelFileHeader(deviceType) << "PANEL_BUTTON_ILLUMINATION\t" << illumination.high << '\t'
      << illumination.low << "\nPANEL_LCD_ILLUMINATION";
  for (std::int32_t level : lcdLevels) out << '\t' << level;
  out << "\n";
  for (const LocalSalvoRow& row : salvos) {
    // A row without a file name is left out, so it does not come back at the next read.
    if (row.fileName.empty()) continue;
    out << "LOCAL_SALVO_INDEX_ENTRY\t" << row.number << '\t' << row.label.substr(0, kLabelPanelSalvoNameLength)
        << '\t' << row.fileName << "\n";
  }
  return out.str();
}

LabelIllumination IlluminationLevels(const LabelPanelIllumination& illumination, const LcdColourLevels& lcdLevels) {
  LabelIllumination levels;
  levels.buttonHigh = LevelByte(illumination.high);
  levels.buttonLow = LevelByte(illumination.low);
  for (std::size_t i = 0; i < lcdLevels.size(); ++i) levels.lcd[i] = LevelByte(lcdLevels[i]);
  return levels;
}

}  // namespace lx::panel
