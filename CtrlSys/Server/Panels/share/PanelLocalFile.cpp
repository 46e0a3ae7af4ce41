#include "PanelLocalFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PanelFields.h"

namespace lx::panel {

namespace {

constexpr int kSkippedConfigFields = 5;

void ReadIllumination(std::istream& in, PanelIllumination* illumination) {
  in >> illumination->upper >> illumination->lower >> illumination->third;
}

}  // namespace

std::string LocalSalvoFileName(const std::string& name) {
  const std::string file = std::filesystem::path(name).filename().string();
  return file == "." || file == ".." ? std::string() : file;
}

void PanelIllumination::Check() {
  if (static_cast<std::uint32_t>(lower) > 100) lower = 0;
  if (static_cast<std::uint32_t>(upper) > 100) upper = 100;
  if (upper - 10 < lower) {
    lower = 40;
    upper = 100;
  }
  if (third < 1 || third > 4) third = 1;
}

bool PanelIllumination::CanStep(IlluminationLevel level, bool up) const {
  switch (level) {
    case IlluminationLevel::kDim: return up ? lower + 2 * kStep <= upper : lower > 0;
    case IlluminationLevel::kBright: return up ? upper < 100 : upper - 2 * kStep >= lower;
    case IlluminationLevel::kThird: return up ? third < 4 : third > 1;
  }
  return false;
}

bool PanelIllumination::Step(IlluminationLevel level, bool up) {
  if (!CanStep(level, up)) return false;
  const std::int32_t step = up ? kStep : -kStep;
  switch (level) {
    case IlluminationLevel::kDim: lower = std::max(lower + step, 0); break;
    case IlluminationLevel::kBright: upper = std::min(upper + step, 100); break;
    case IlluminationLevel::kThird: third += up ? 1 : -1; break;
  }
  return true;
}

PanelLocalSettings ReadPanelLocalFile(std::istream& in) {
  PanelLocalSettings settings;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string keyword;
    ReadTabField(fields, &keyword);
    if (keyword == "PANEL_CONFIG") {
      std::string skipped;
      for (int i = 0; i < kSkippedConfigFields; ++i) ReadTabField(fields, &skipped);
      std::int32_t destination = 0;
      if (fields >> destination) settings.lastXYDestination = destination;
    } else if (keyword == "PANEL_BUTTON_ILLUMINATION") {
      PanelIllumination illumination;
      ReadIllumination(fields, &illumination);
      illumination.Check();
      settings.illumination = illumination;
    } else if (keyword == "LOCAL_SALVO_INDEX_ENTRY") {
      LocalSalvoRow row;
      if (!(fields >> row.number)) continue;
      char label[kLocalSalvoLabelSize];
      ReadTabFieldChars(fields, label, sizeof label);
      row.label = label;
      std::string name;
      ReadTabField(fields, &name);
      row.fileName = LocalSalvoFileName(name);
      settings.salvos.push_back(std::move(row));
    }
  }
  return settings;
}

std::optional<PanelLocalSettings> ReadPanelLocalFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  return ReadPanelLocalFile(in);
}

std::string FormatPanelLocalFile(const std::string& deviceType, const PanelConfigWords& config,
                                 const PanelIllumination& illumination, const std::vector<LocalSalvoRow>& salvos) {
  std::ostringstream out;
  out << PanelFileHeader(deviceType)
      << "PANEL_CONFIG\t" << config.panelMode << '\t' << config.xyDestination << '\t' << config.displayMode << '\t'
      << config.jobRequired << '\t' << config.releaseMode << '\t' << config.lastXYDestination << "\n"
      << "PANEL_BUTTON_ILLUMINATION\t" << illumination.upper << '\t' << illumination.lower << '\t'
      << illumination.third << "\n";
  for (const LocalSalvoRow& row : salvos) {
    out << "LOCAL_SALVO_INDEX_ENTRY\t" << row.number << '\t' << row.label.substr(0, kLocalSalvoLabelSize - 1) << '\t'
        << row.fileName << "\n";
  }
  return out.str();
}

}  // namespace lx::panel
