// The options of the desk panels that route one destination at a time and name devices by
// category (the 4703 and the 4709), as their configuration keywords set them. CLxPanelModel
// reads the keywords (ParseXYPanelLine) and applies the alias set and the take flags.
#pragma once

#include <cstdint>
#include <vector>

#include "PanelObject.h"

namespace lx::panel {

struct XYPanelOptions {
  bool sourceMasterDefault = false;  // DEF_SRCMST: the take flags default to "source is master"
  bool continuousScrolling = true;   // the page keys wrap at the ends of a category
  bool breakawayAsterisk = true;     // "*" behind the status of a destination in breakaway
  bool clearPresetMapping = false;   // a source named by category first clears the level mappings
  std::int32_t defaultAliasSet = 0;
  std::vector<PanelSalvoEntry> salvos;  // the salvo list of SALVO_LIST
};

}  // namespace lx::panel
