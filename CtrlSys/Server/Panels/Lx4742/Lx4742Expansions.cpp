// The 4746 expansion panels stacked under a master: registered with the stacking position of
// their LX4746_SUBPANEL line (one without it is refused: its buttons would overlap another's),
// their pages read from their own files, their presses handled as the master's own buttons.
#include <sstream>

#include "Lx4742.h"
#include "PanelCodes.h"

namespace lx::panel {

void CLx4742::ReadExpansionConfig(const std::vector<std::string>& lines, ExpansionPanelRecord& expansion) {
  Log(llmLxVerboseDebug, "Entering ReadExpansionConfig().");
  std::int32_t page = 0;
  for (const std::string& line : lines) {
    Log(llmLxDebug, "ParseExpConfigLine() called for config atom " + line);
    std::istringstream fields(line);
    const std::string keyword = ReadTabField(fields);
    if (keyword == "PAGE_NAME") {
      page = ParsePage(fields, expansion.pageNames, expansion.pages, kExpansionButtons);
    } else if (keyword == "PANEL_BUTTON_FUNCTION") {
      ParseButtonLine(fields, expansion.pages, page, kExpansionButtons);
    }
  }
  Log(llmLxVerboseDebug, "Leaving ReadExpansionConfig().");
}

std::int32_t CLx4742::ExpansionButtonCount(std::int32_t panelId, std::int32_t announced) {
  if (m_subPanels.count(panelId) == 0) {
    Log(llmLxErrors, "Expansion panel " + std::to_string(panelId) +
                         " is refused: no LX4746_SUBPANEL line gives its stacking position, so its buttons would "
                         "overlap another panel's.");
    return -1;
  }
  if (announced < 1 || announced > kExpansionButtons) {
    Log(llmLxErrors, "Expansion panel " + std::to_string(panelId) + " is refused: it has " +
                         std::to_string(announced) + " buttons, a 4746 has " + std::to_string(kExpansionButtons) +
                         ".");
    return -1;
  }
  return announced;
}

// The buttons of stacking position n follow the master's 36 and the 46 of each position before.
std::int32_t CLx4742::ExpansionFirstButton(std::int32_t panelId) {
  return kButtonCount + kExpansionButtons * (m_subPanels.at(panelId) - 1);
}

void CLx4742::ConfigureExpansion(const ExpansionFiles& files, const ExpansionPanelRecord& record) {
  ReadExpansionConfig(files.config, ExpansionRecords().at(record.panelId));
  SendTo(record.ipAddress, kIllumination, LabelIlluminationPayload(IlluminationLevels()));
  // The expansion's buttons join the page the operator is on.
  SelectPageAndSalvos(m_currentPage > 0 ? m_currentPage : 1);
  Redraw();
}

}  // namespace lx::panel
