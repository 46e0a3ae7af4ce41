// The 4708's files: the local file (brightness and panel-local salvos) and the eight presets of
// the multi-destination list, with the panel operations that read, apply and write them.
#include "Lx4708Files.h"

#include <fstream>
#include <sstream>

#include "Lx4708.h"
#include "PanelFields.h"
#include "Platform/Sys/AtomicFile.h"
#include "Utilities/Core/SystemPath.h"

namespace lx::panel {

namespace {

// The trailing slash is needed because the file name is appended directly.
constexpr const char* kPresetFolder = "presets/";
constexpr std::int32_t kDefaultBright = 100;
constexpr std::int32_t kDefaultDim = 40;
constexpr std::uint32_t kFullLevel = 100;
constexpr std::int32_t kLevelGap = 10;

// An integer field and the tab after it.
bool ReadNumber(std::istream& fields, std::int32_t* value) {
  std::string text;
  // A false return counts as a missing field only when no text came with it, so text that was
  // delivered is still parsed.
  if (!ReadTabField(fields, &text) && text.empty()) return false;
  std::istringstream number(text);
  // Only the leading number counts, so "40%" gives 40. Text without a number, or a number too
  // large for 32 bits, returns false, and *value may then have been changed, so callers must heed
  // the result.
  return static_cast<bool>(number >> *value);
}

}  // namespace

// Reads line by line and skips unknown keywords. The two level fields are set only from complete
// lines, which lets the loaders tell "not in the file" from a stored 0 and keep their present
// values. If a level line occurs twice, the last complete one wins; salvo lines add up.
Lx4708LocalFile ReadLx4708LocalFile(std::istream& in) {
  Lx4708LocalFile file;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    const std::string keyword = ReadTabField(fields);
    if (keyword == "PANEL_BUTTON_ILLUMINATION") {
      std::pair<std::int32_t, std::int32_t> levels;
      // Bright comes before dim, the order in which FormatLx4708LocalFile writes them and the
      // loaders unpack them.
      if (ReadNumber(fields, &levels.first) && ReadNumber(fields, &levels.second)) file.lampLevels = levels;
    } else if (keyword == "PANEL_LCD_ILLUMINATION") {
      std::array<std::int32_t, Lx4708Brightness::kLcdLevels> levels{};
      bool complete = true;
      // After the first unreadable level the && stops further reads, and the whole line is dropped
      // rather than applied in part.
      for (std::int32_t& level : levels) complete = complete && ReadNumber(fields, &level);
      if (complete) file.lcdLevels = levels;
    } else if (keyword == "LOCAL_SALVO_INDEX_ENTRY") {
      LocalSalvoRow row;
      std::string path;
      // A salvo needs a readable number; label and path are read without a check.
      if (!ReadNumber(fields, &row.number)) continue;
      ReadTabField(fields, &row.label);
      ReadTabField(fields, &path);
      // The same limit applies when writing, so a label that was read is saved unchanged.
      row.label.resize(std::min(row.label.size(), kLx4708SalvoNameLength));
      row.fileName = LocalSalvoFileName(path);
      file.salvos.push_back(std::move(row));
    }
  }
  return file;
}

// Keywords and field order must match ReadLx4708LocalFile, which reads this text back.
std::string FormatLx4708LocalFile(const Lx4708Brightness& brightness, const std::vector<LocalSalvoRow>& salvos) {
  std::ostringstream out;
  out << PanelFileHeader("LX4708")
      << "PANEL_BUTTON_ILLUMINATION\t" << brightness.brightLamps << '\t' << brightness.dimLamps << "\n"
      << "PANEL_LCD_ILLUMINATION";
  for (std::int32_t level : brightness.lcd) out << '\t' << level;
  out << "\n";
  for (const LocalSalvoRow& row : salvos) {
    out << "LOCAL_SALVO_INDEX_ENTRY\t" << row.number << '\t' << row.label.substr(0, kLx4708SalvoNameLength) << '\t'
        << row.fileName << "\n";
  }
  return out.str();
}

Lx4708PresetFile ReadLx4708PresetFile(std::istream& in) {
  Lx4708PresetFile preset;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    const std::string keyword = ReadTabField(fields);
    if (keyword == "PRESET_NAME") {
      ReadTabField(fields, &preset.description);
      preset.description.resize(std::min(preset.description.size(), kLx4708PresetNameLength));
      // The result is not checked: a file without a readable number still gives its description
      // and entries.
      ReadNumber(fields, &preset.number);
    } else if (keyword == "PRESET_ENTRY") {
      Lx4708PresetEntry entry;
      std::int32_t selected = 0;
      // An entry counts only with slot, device and selection all readable; a bad line is left out
      // and the lines after it are still read.
      if (!ReadNumber(fields, &entry.slot) || !ReadNumber(fields, &entry.device) || !ReadNumber(fields, &selected)) {
        continue;
      }
      entry.selected = selected != 0;
      preset.entries.push_back(entry);
    }
  }
  return preset;
}

std::string FormatLx4708PresetFile(const Lx4708PresetFile& preset) {
  std::ostringstream out;
  out << kDoNotEditLine << "PRESET_NAME\t" << preset.description.substr(0, kLx4708PresetNameLength) << '\t'
      << preset.number << "\n";
  for (const Lx4708PresetEntry& entry : preset.entries) {
    // The selection is written as 1 or 0; the reader takes any non-zero number as selected.
    out << "PRESET_ENTRY\t" << entry.slot << '\t' << entry.device << '\t' << (entry.selected ? 1 : 0) << "\n";
  }
  return out.str();
}

// ---- the panel's local file ----

// Levels outside 0..100 are brought back; levels too close together give the defaults. At
// start-up only a dim level not below the bright one is refused.
void CLx4708::ApplyBrightnessLimits(bool dimBelowBrightOnly) {
  std::int32_t& bright = m_brightness.brightLamps;
  std::int32_t& dim = m_brightness.dimLamps;
  if (dimBelowBrightOnly) {
    // Bright 50 with dim 45 passes here, although the full check below would refuse it; bright 30
    // with dim 40 becomes 100 and 40.
    if (dim >= bright) {
      bright = kDefaultBright;
      dim = kDefaultDim;
    }
    return;
  }
  // As unsigned, a negative level becomes a huge number, so one comparison covers both ends: dim
  // -5 and dim 130 both become 0, and bright -5 becomes 100.
  if (static_cast<std::uint32_t>(dim) > kFullLevel) dim = 0;
  if (static_cast<std::uint32_t>(bright) > kFullLevel) bright = static_cast<std::int32_t>(kFullLevel);
  // Runs on the limited values. Bright 50 allows dim up to 40; with dim 45 both go to the
  // defaults. A bright level below 10 always ends there, as dim is at least 0 by now.
  if (dim > bright - kLevelGap) {
    dim = kDefaultDim;
    bright = kDefaultBright;
  }
}

// The salvos are only listed: a salvo recorded but not yet saved stays with the recorder, so
// reading the file never writes over a stored salvo.
void CLx4708::LoadLocalConfig() {
  std::ifstream in(LocalFilePath());
  if (in) {
    const Lx4708LocalFile file = ReadLx4708LocalFile(in);
    if (file.lampLevels) std::tie(m_brightness.brightLamps, m_brightness.dimLamps) = *file.lampLevels;
    if (file.lcdLevels) m_brightness.lcd = *file.lcdLevels;
    ApplyBrightnessLimits(true);
    AddLocalSalvos(file.salvos);
  }
  // Also sent when there is no file, so that the panel gets the levels held in memory.
  m_screens->cells.SendIlluminationLevels();
}

// Takes only the brightness from the file and leaves the salvo list alone. Stored levels replace
// those in memory, including changes not yet saved.
void CLx4708::LoadIllumination() {
  std::ifstream in(LocalFilePath());
  if (in) {
    const Lx4708LocalFile file = ReadLx4708LocalFile(in);
    if (file.lampLevels) std::tie(m_brightness.brightLamps, m_brightness.dimLamps) = *file.lampLevels;
    if (file.lcdLevels) m_brightness.lcd = *file.lcdLevels;
  }
  // Unlike in LoadLocalConfig, the limits are applied even without a file, and in full, with the
  // gap of 10.
  ApplyBrightnessLimits(false);
  m_screens->cells.SendIlluminationLevels();
}

bool CLx4708::SaveLocalConfig() {
  // Held from collecting the salvo rows to the end of the write, so that the list and the
  // brightness are taken under one lock.
  std::lock_guard guard(PanelLock());
  // Only the salvos that were saved to a file are listed.
  std::vector<LocalSalvoRow> salvos = LocalSalvoRows();
  std::erase_if(salvos, [](const LocalSalvoRow& row) { return row.fileName.empty(); });
  return WriteLocalFile(FormatLx4708LocalFile(m_brightness, salvos));
}

// ---- presets ----

std::string CLx4708::PresetPath(int slot) const {
  // Slots count from 0 in the file names, so slot 3 is "presets/3.pst" below the panel folder.
  return PanelFolder() + kPresetFolder + std::to_string(slot) + ".pst";
}

void CLx4708::ClearPresetNames() {
  m_presetNames.fill(std::string());
  // The last slot holds "." until LoadPresetsDisplay finds a file for it or a preset is saved
  // there.
  m_presetNames[kPresetSlots - 1] = ".";
}

void CLx4708::LoadPresetsDisplay() {
  for (int slot = 0; slot < kPresetSlots; ++slot) {
    std::ifstream in(PresetPath(slot));
    // A slot without a file keeps the name it had, so old names go away only through
    // ClearPresetNames.
    if (in) m_presetNames[static_cast<std::size_t>(slot)] = ReadLx4708PresetFile(in).description;
  }
}

std::string CLx4708::PresetName(int slot) const {
  if (slot < 0 || slot >= kPresetSlots) return {};
  return m_presetNames[static_cast<std::size_t>(slot)];
}

void CLx4708::LoadPreset(int slot) {
  if (slot < 0 || slot >= kPresetSlots) return;
  std::ifstream in(PresetPath(slot));
  // Without a file the list stays as it is.
  if (!in) return;
  CMultiDstRoute& md = CLx470xPanel::RouteBuilder()->MDRoute();
  for (const Lx4708PresetEntry& entry : ReadLx4708PresetFile(in).entries) {
    CMultiDstRouteEntry* route = md.FindEntryAtSlot(entry.slot);
    // Slots that have no entry now are passed over, and entries the preset does not mention keep
    // their source and selection.
    if (!route) continue;
    md.SelectEntryAtSlot(entry.slot);
    route->SetPresetDevice(entry.device, true);
    // The slot was selected above before its preset was set, so the stored selection is applied
    // last: an entry saved as unselected gets its source and then leaves the selection.
    if (!entry.selected) md.DeselectEntryAtSlot(entry.slot);
  }
}

// The preset keeps the entries that could take: each one's preset source and selection.
void CLx4708::SavePreset(int slot, const std::string& description) {
  if (slot < 0 || slot >= kPresetSlots) return;
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  // Cut here already, so that the name kept in memory below equals the one in the file.
  Lx4708PresetFile preset{description.substr(0, kLx4708PresetNameLength), slot, {}};
  const CMultiDstRoute& md = builder->MDRoute();
  for (std::int32_t mdSlot = 0; mdSlot < md.MultiDestLimit(); ++mdSlot) {
    const CMultiDstRouteEntry* entry = md.FindEntryAtSlot(mdSlot);
    // Entries keep their own slot numbers, with gaps: if slots 0, 1 and 4 are filled and 1 cannot
    // take, 0 and 4 are stored, and LoadPreset finds them by those numbers.
    if (entry && entry->CanTake()) preset.entries.push_back({mdSlot, entry->GetPresetDevice(), entry->IsSelected()});
  }
  // The folder has to be there before the file is written into it.
  CPathCreator().CreatePath(PanelFolder() + kPresetFolder);
  if (ReplaceFileContent(PresetPath(slot), FormatLx4708PresetFile(preset)) != AtomicWriteResult::kWritten) {
    Log(llmLxErrors, "The preset file " + PresetPath(slot) + " could not be written.");
  }
  // Renews the name that PresetName returns without reading the files again.
  m_presetNames[static_cast<std::size_t>(slot)] = preset.description;
}

}  // namespace lx::panel
