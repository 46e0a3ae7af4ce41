// The configuration keywords, the take flags and the devices named by category of the panels
// that route one destination at a time (XYPanelOptions).
#include "PanelModelFrame.h"

namespace lx::panel {

namespace {

// Alias set n > 0 shows the name table 257 + n - 1; 0 and below the first.
constexpr std::int32_t kFirstAliasTable = 257;

bool ReadFlag(std::istream& fields) {
  std::string word;
  ReadTabField(fields, &word);
  return CConfigAtom::GetBool(word);
}

}  // namespace

bool CLxPanelModel::ParseXYPanelLine(const std::string& keyword, std::istream& fields, XYPanelOptions* options) {
  if (keyword == "DEF_SRCMST") {
    // A false value leaves an earlier true one in force.
    if (ReadFlag(fields)) {
      options->sourceMasterDefault = true;
      m_takeFlags[0] = 1;
    }
  } else if (keyword == "4703_TAKE_MODE") {
    std::string mode;
    ReadTabField(fields, &mode);
    const std::int32_t index = CConfigAtom::TakeModeIndex(CConfigAtom::GetTakeMode(mode));
    m_settings.xyTakeModeIndex = index;
    m_settings.mdTakeModeIndex = index == 1 ? 0 : index;
  } else if (keyword == "SALVO_LIST") {
    std::int32_t listId = 0;
    fields >> listId;
    LoadSalvoLists(LocalDb());  // once for all panels, by the first that needs them
    std::vector<PanelSalvoEntry> list = SalvoList(listId);
    if (!list.empty()) options->salvos = std::move(list);
  } else if (keyword == "DEFAULT_ALIAS_NAMES") {
    fields >> options->defaultAliasSet;
    ApplyAliasSet(options->defaultAliasSet);
  } else if (keyword == "CONTINUOUS_SCROLLING") {
    options->continuousScrolling = ReadFlag(fields);
  } else if (keyword == "USE_BREAKAWAY_ASTERISK") {
    options->breakawayAsterisk = ReadFlag(fields);
  } else if (keyword == "CLEAR_PRESET_MAPPING") {
    options->clearPresetMapping = ReadFlag(fields);
  } else {
    return false;
  }
  return true;
}

std::int32_t CLxPanelModel::ApplyNamedDevice(const CCategoryNameEntry& name, bool source,
                                             const XYPanelOptions& options) {
  CRouteBuilder& builder = *RouteBuilder();
  if (source && options.clearPresetMapping) builder.ClearPresetMappings();
  std::int32_t device = 0;
  const bool found = name.FindDevice(&device);
  if (source) {
    builder.SetXYPresetDevice(found ? device : -1, false);
    if (found) ShowOnPresetMonitor(device);
  } else {
    builder.SetSingleXYDestinationID(found ? device : 0, false);
    if (found) {
      m_settings.lastXYDestination = device;
      SaveLocalConfig();
    }
  }
  return found ? device : 0;
}

void CLxPanelModel::ApplyAliasSet(std::int32_t aliasSet) {
  // In unsigned arithmetic: a configured set as large as an int holds must not overflow.
  const auto first = static_cast<std::uint32_t>(kFirstAliasTable);
  m_nameTable = aliasSet > 0 ? first + static_cast<std::uint32_t>(aliasSet - 1) : first;
}

void CLxPanelModel::ResetTakeFlags(const XYPanelOptions& options) {
  m_takeFlags.fill(0);
  if (options.sourceMasterDefault) m_takeFlags[0] = 1;
}

}  // namespace lx::panel
