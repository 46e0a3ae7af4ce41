// The 4746 expansion panels stacked under a master: registered with the stacking position of
// their LX4746_SUBPANEL line (one without it is refused: its buttons would overlap another's),
// their pages read from their own files, their presses handled as the master's own buttons.
#include <fstream>
#include <sstream>

#include "Lx4742.h"
#include "PanelCodes.h"

namespace lx::panel {

namespace {

std::string Registered(std::int32_t panelId) {
  return "Successful Registration of Expansion Panel ID " + std::to_string(panelId) + ".";
}

}  // namespace

void CLx4742::ReadExpansionConfig(const std::vector<std::string>& lines, Expansion& expansion) {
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

bool CLx4742::RegisterExpansionPanel(std::int32_t panelId, std::uint32_t ipAddress, std::int32_t buttonCount) {
  // The expansion's file is read before the lock is taken: the master keeps answering meanwhile.
  std::vector<std::string> lines;
  if (HealthState() == chsLxOK && Params().host) {
    std::ifstream in(Params().host->GetPanelConfigPath(panelId));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  std::lock_guard guard(PanelLock());
  if (m_expansions.count(panelId) != 0) {
    Log(llmLxAllEvents, Registered(panelId));
    return false;
  }
  const auto position = m_subPanels.find(panelId);
  if (position == m_subPanels.end()) {
    Log(llmLxErrors, "Expansion panel " + std::to_string(panelId) +
                         " is refused: no LX4746_SUBPANEL line gives its stacking position, so its buttons would "
                         "overlap another panel's.");
    return false;
  }
  if (buttonCount < 1 || buttonCount > kExpansionButtons) {
    Log(llmLxErrors, "Expansion panel " + std::to_string(panelId) + " is refused: it has " +
                         std::to_string(buttonCount) + " buttons, a 4746 has " + std::to_string(kExpansionButtons) +
                         ".");
    return false;
  }
  Expansion expansion;
  expansion.panelId = panelId;
  expansion.ipAddress = ipAddress;
  expansion.position = position->second;
  expansion.firstButton = kExpansionButtons * position->second - 10;
  expansion.lastButton = kExpansionButtons * position->second + buttonCount - 11;
  ReadExpansionConfig(lines, expansion);
  const std::uint32_t address = expansion.ipAddress;
  m_expansions.emplace(panelId, std::move(expansion));
  SendTo(address, kIllumination, LabelIlluminationPayload(IlluminationLevels()));
  // The expansion's buttons join the page the operator is on.
  SelectPageAndSalvos(m_currentPage > 0 ? m_currentPage : 1);
  Redraw();
  Log(llmLxAllEvents, Registered(panelId));
  return true;
}

bool CLx4742::PassExpansionBtnPress(std::int32_t panelId, std::int32_t index) {
  std::int32_t masterIndex = -1;
  {
    std::lock_guard guard(PanelLock());
    const auto found = m_expansions.find(panelId);
    if (found == m_expansions.end()) return false;
    const Expansion& expansion = found->second;
    if (index >= 0 && index <= expansion.lastButton - expansion.firstButton) {
      masterIndex = expansion.firstButton + index;
    } else {
      Log(llmLxErrors, "A press of button " + std::to_string(index) + " of expansion panel " +
                           std::to_string(panelId) + " is refused: the panel has no such button.");
    }
  }
  if (masterIndex >= 0) PressButton(masterIndex);
  return true;
}

std::vector<CLx4742::Expansion> CLx4742::ExpansionsShown() const {
  std::lock_guard guard(PanelLock());
  std::vector<Expansion> shown;
  for (const auto& [id, expansion] : m_expansions) shown.push_back(expansion);
  return shown;
}

}  // namespace lx::panel
