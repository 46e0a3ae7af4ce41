/*
 * Reads the panel's tab-separated settings text line by line, merges its levels into the ones in
 * use, and writes the same kind of text back. Levels are optional in the parsed result, so a
 * missing or bad line leaves the current values alone when they are applied. The button levels get
 * their range checks in separate methods, not while being read.
 */
#include "Lx4742LocalFile.h"

#include <fstream>
#include <sstream>

#include "PanelFields.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kHighestLevel = 1;
constexpr std::int32_t kLowestLevel = 3;

}  // namespace

void Lx4742Levels::CheckAtLoad() {
  if (buttonLow >= buttonHigh) {
    buttonHigh = 100;
    buttonLow = 40;
  }
}

void Lx4742Levels::CheckAtReload() {
  if (buttonLow > 100 || buttonLow < 0) buttonLow = 0;
  if (buttonHigh > 100 || buttonHigh < 0) buttonHigh = 100;
  // At least 10 must lie between the two, or both are replaced: high 45 and low 40 give 35 < 40,
  // so they become 100 and 40.
  if (buttonHigh - 10 < buttonLow) {
    buttonLow = 40;
    buttonHigh = 100;
  }
}

Lx4742LocalSettings ReadLx4742LocalFile(std::istream& in) {
  Lx4742LocalSettings settings;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    const std::string keyword = ReadTabField(fields);
    if (keyword == "PANEL_BUTTON_ILLUMINATION") {
      std::array<std::int32_t, 2> levels{};
      if (fields >> levels[0] >> levels[1]) settings.buttons = levels;
    } else if (keyword == "PANEL_LCD_ILLUMINATION") {
      std::array<std::int32_t, kLx4742LcdLevels> levels{};
      bool valid = true;
      for (std::int32_t& level : levels) {
        // One unreadable or out-of-range level turns down the whole line; after it, && also stops
        // the reading of further fields.
        valid = valid && static_cast<bool>(fields >> level) && level >= kHighestLevel && level <= kLowestLevel;
      }
      if (valid) settings.lcd = levels;
    } else if (keyword == "LOCAL_SALVO_INDEX_ENTRY") {
      LocalSalvoRow row;
      if (!(fields >> row.number)) continue;
      row.label = ReadTabField(fields).substr(0, kLx4742SalvoNameLength);
      row.fileName = LocalSalvoFileName(ReadTabField(fields));
      if (!row.fileName.empty()) settings.salvos.push_back(std::move(row));
    }
  }
  return settings;
}

std::optional<Lx4742LocalSettings> ReadLx4742LocalFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return ReadLx4742LocalFile(in);
}

void ApplyLx4742Levels(const Lx4742LocalSettings& settings, Lx4742Levels* levels) {
  if (settings.buttons) {
    levels->buttonHigh = (*settings.buttons)[0];
    levels->buttonLow = (*settings.buttons)[1];
  }
  if (settings.lcd) levels->lcd = *settings.lcd;
}

std::string FormatLx4742LocalFile(const Lx4742Levels& levels, const std::vector<LocalSalvoRow>& salvos) {
  std::ostringstream out;
  out << kDoNotEditLine << "VERSION\t1\n"
      << "DEVICE_TYPE\tLX4742\n"
      << "PANEL_BUTTON_ILLUMINATION\t" << levels.buttonHigh << '\t' << levels.buttonLow << '\n'
      << "PANEL_LCD_ILLUMINATION";
  for (std::int32_t level : levels.lcd) out << '\t' << level;
  out << '\n';
  for (const LocalSalvoRow& row : salvos) {
    // Rows without a file name are left out, just as they are on reading.
    if (row.fileName.empty()) continue;
    out << "LOCAL_SALVO_INDEX_ENTRY\t" << row.number << '\t' << row.label << '\t' << row.fileName << '\n';
  }
  return out.str();
}

}  // namespace lx::panel
