// CLx4749: the 4749 desk panel, 31 buttons with three-line LCD labels (28 of them lit) and a
// four-line display. In its LCD XY/MD behaviour it runs the graphic panels' shared states 0 to
// 18; its configuration also chooses the server behaviour (states 19 to 24) or the 4709
// behaviour (25 to 30), whose states it enters at start. It is the master of expansion panels
// (4748 clients, remote panels): their buttons follow its own in its button array.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "GraphicXYMDPanel.h"

namespace lx::panel {

class CLx4749 : public CGraphicXYMDPanel {
 public:
  static constexpr std::int32_t kButtons = 31;
  static constexpr std::int32_t kStates = 31;
  static constexpr std::int32_t kServerDest = 20;
  static constexpr std::int32_t k4709Source = 25;
  static constexpr std::int32_t k4709Dest = 26;
  enum Behaviour : std::int32_t { kServerBehaviour = 490, k4709Behaviour = 491, kLcdBehaviour = 492 };
  static constexpr std::int32_t kSetUps = 12;
  // An expansion panel has at most 76 buttons (a TB32); the master's array stays bounded.
  static constexpr std::int32_t kMaxExpansionButtons = 76;
  static constexpr std::int32_t kMaxButtonArray = 1024;

  CLx4749();
  ~CLx4749() override;

  bool Initialize(const LxPanelStartParams& params) override;
  bool RegisterExpansionPanel(std::int32_t panelId, std::uint32_t ipAddress, std::int32_t buttonCount) override;
  bool PassExpansionBtnPress(std::int32_t panelId, std::int32_t index) override;

  std::int32_t Behaviour() const { return m_behaviour; }
  std::int32_t SetUpNumber() const { return m_setUpNumber; }
  const std::map<std::int32_t, std::string>& LevelSets() const { return m_levelSets; }
  const std::map<std::int32_t, std::string>& SetUpNames() const { return m_setUpNames; }
  const std::vector<std::int32_t>& SourceCategoryIndex() const { return m_sourceCategoryIndex; }
  const std::vector<std::int32_t>& DestCategoryIndex() const { return m_destCategoryIndex; }
  const std::vector<PanelSalvoEntry>& SalvoList() const { return m_salvoList; }
  // The pages of a family: 0 source categories, 1 destination categories, 2 suffixes.
  const std::map<std::int32_t, ButtonPage>& FamilyPages(int family) const { return m_familyPages[family]; }
  ExpansionRegistry Expansions() const;

 protected:
  void BindModelCells() override;
  std::initializer_list<const char*> CatchAllIgnored() const override;
  bool ParseOwnLine(const std::string& keyword, std::istream& fields) override;
  void AfterConfiguration() override;
  void EnterStartState() override;

 private:
  void StartFamilyPage(int family, std::istream& fields);
  void AddFamilyEntry(int family, std::istream& fields);
  void LoadLevelSets();
  void CreateSetUpFolders();
  void ReadCurrentSetUp();
  void RegisterClientPanels();
  void ReadExpansionLines(const std::vector<std::string>& lines, const ExpansionPanelRecord& record, bool setUpFile);
  void AssignExpansionDestinations(std::istream& fields, const ExpansionPanelRecord& record);
  std::string SetUpFolder(std::int32_t number) const;

  std::int32_t m_behaviour = kLcdBehaviour;
  std::int32_t m_setUpNumber = 0;
  std::map<std::int32_t, std::string> m_levelSets;
  std::map<std::int32_t, std::string> m_setUpNames;
  std::vector<std::int32_t> m_sourceCategoryIndex;
  std::vector<std::int32_t> m_destCategoryIndex;
  std::vector<PanelSalvoEntry> m_salvoList;
  std::map<std::int32_t, ButtonPage> m_familyPages[3];
  std::int32_t m_familyPage[3] = {-1, -1, -1};
  std::map<std::string, bool> m_flags;  // the behaviours' flag settings, by keyword
  std::array<std::int32_t, 3> m_threeLevelMap{};
  ExpansionRegistry m_expansions;
};

// Adds the 4749's factory to a model registry.
void RegisterLx4749(PanelModelRegistry& registry);

}  // namespace lx::panel
