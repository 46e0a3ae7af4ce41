// Rules every panel model keeps, as one table over the models the panel server serves, each
// started with its demo desk's configuration on an in-process distributor.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "Database/DemoSite.h"
#include "PanelModelFrame.h"
#include "PanelModelList.h"
#include "PanelModelTestSite.h"

namespace lx::panel {
namespace {

struct ModelCase {
  const char* tag;
  const char* configFile;  // under the install root
  std::vector<std::int32_t> presses;  // what brings the panel to the state the case checks
  const char* state;
};

std::ostream& operator<<(std::ostream& out, const ModelCase& c) { return out << c.tag << " " << c.state; }

// The keys of the demo desks: see the configuration files of the demo site.
const ModelCase kCases[] = {
    {"4701", "usersys/live/panels/desk4701.cfg", {17}, "menu"},
    {"4701", "usersys/live/panels/desk4701.cfg", {21}, "locked"},
    {"4702", "usersys/live/panels/desk4702.cfg", {20}, "menu"},
    {"4702", "usersys/live/panels/desk4702.cfg", {21}, "locked"},
    {"4703", "usersys/live/panels/desk4703.cfg", {20}, "menu"},
    {"4703", "usersys/live/panels/desk4703.cfg", {22}, "locked"},
    {"4704", "usersys/live/panels/desk4704.cfg", {}, "default"},
    {"4705", "usersys/live/panels/desk4705.cfg", {37}, "menu"},
    {"4705", "usersys/live/panels/desk4705.cfg", {36}, "locked"},
    {"4706", "usersys/live/panels/desk4706.cfg", {19}, "locked"},
    {"4707", "usersys/live/panels/desk4707.cfg", {22}, "menu"},
    {"4707", "usersys/live/panels/desk4707.cfg", {23}, "locked"},
    {"4708", "usersys/live/panels/desk4708.cfg", {27}, "menu"},
    {"4708", "usersys/live/panels/desk4708.cfg", {29}, "locked"},
    {"4709", "usersys/live/panels/desk4709.cfg", {21}, "menu"},
    {"4709", "usersys/live/panels/desk4709.cfg", {23}, "locked"},
    {"4742", "usersys/live/panels/desk4742.cfg", {17}, "menu"},
    {"4742", "usersys/live/panels/desk4742.cfg", {18}, "locked"},
    {"4740", "usersys/live/panels/desk4740.cfg", {13}, "menu"},
    {"4740", "usersys/live/panels/desk4740.cfg", {14}, "locked"},
    {"4741", "usersys/live/panels/desk4741.cfg", {13}, "menu"},
    {"4741", "usersys/live/panels/desk4741.cfg", {14}, "locked"},
    {"TB16", "usersys/live/panels/tb16.cfg", {20}, "locked"},
    {"TB32", "usersys/live/panels/tb32.cfg", {36}, "locked"},
};

class PanelModelSite : public testing::PanelModelTestSite {
 protected:
  void SetUp() override {
    PanelModelTestSite::SetUp();
    std::string error;
    ASSERT_EQ(lx::demo::WritePanelConfigFiles(m_folder.string(), &error), S_OK) << error;
    RegisterPanelModels(m_models);
  }

  // The model started on its demo desk; null when it could not start.
  std::unique_ptr<CLxPanelModel> Start(const char* tag, const char* configFile, std::int32_t systemPin = 0) {
    PanelPtr object = m_models.Create(tag);
    auto* model = dynamic_cast<CLxPanelModel*>(object.get());
    if (!model) return nullptr;
    object.release();
    std::unique_ptr<CLxPanelModel> panel(model);
    panel->SetPressRefreshDelay(std::chrono::milliseconds(0));  // the lamps are read right after the presses
    LxPanelStartParams params = testing::TableTestParams((m_folder / configFile).string(), m_folder.string(),
                                                         &m_session, &m_host, s_localDb, m_distributor->Factory());
    params.systemPin = systemPin;
    if (!panel->Initialize(params)) return nullptr;
    return panel;
  }

  static std::vector<std::int32_t> Lamps(CLxPanelModel& panel) {
    std::vector<std::int32_t> lamps;
    for (std::int32_t i = 0; i < panel.Buttons().Count(); ++i) lamps.push_back(panel.Buttons().GetButton(i)->lamp);
    return lamps;
  }

  PanelModelRegistry m_models;
};

class PanelModelRuleTest : public PanelModelSite, public ::testing::WithParamInterface<ModelCase> {};

// A panel that missed a poll may have lost its lamps: after message 3 it shows again what its
// state shows, in menus and locked too, so that the lit keys there still answer.
TEST_P(PanelModelRuleTest, AfterLampsClearedThePanelShowsItsStateAgain) {
  const ModelCase& c = GetParam();
  std::unique_ptr<CLxPanelModel> panel = Start(c.tag, c.configFile);
  ASSERT_NE(panel, nullptr);
  panel->PressButton(CLxPanelModel::kRedrawIndex);  // as the panel asks once it is up
  const std::int32_t before = panel->State();
  for (std::int32_t press : c.presses) panel->PressButton(press);
  const std::int32_t state = panel->State();
  const std::vector<std::int32_t> shown = Lamps(*panel);
  ASSERT_NE(shown, std::vector<std::int32_t>(shown.size(), 0)) << "the state lights nothing to compare";
  m_session.Take();
  EXPECT_EQ(panel->PostPanelMessage(PanelUpdate::kForced), S_OK);
  EXPECT_EQ(panel->State(), state);
  EXPECT_EQ(Lamps(*panel), shown);
  EXPECT_FALSE(m_session.Take().empty()) << "nothing was sent to the panel";
  if (std::string(c.state) != "locked") return;
  for (std::int32_t press : c.presses) panel->PressButton(press);
  EXPECT_EQ(panel->State(), before) << "the lock key unlocks";
}

INSTANTIATE_TEST_SUITE_P(Models, PanelModelRuleTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                           return std::string(info.param.tag) + "_" + info.param.state;
                         });

// A model that asks for the PIN before its panel ID changes: the keys that bring it to the PIN
// entry and through it, with the PIN and the new ID typed on its digit keys.
struct PinCase {
  const char* tag;
  const char* configFile;  // under the install root
  const char* extraConfig;  // appended to the demo desk's configuration
  std::vector<std::int32_t> digitKeys;  // the keys of the digits 0 to 9
  std::vector<std::int32_t> steps;  // keys, or kTypePin / kTypeId
};

constexpr std::int32_t kTypePin = -1;
constexpr std::int32_t kTypeId = -2;
constexpr const char* kUserProgram = "USER_PROGRAM\tTRUE\n";

// The demo 4701 desk has no keypad: category buttons keyed 1 to 10 on its free buttons 28 to 37.
const std::string k4701KeypadLines = [] {
  std::string text;
  for (int key = 1; key <= 10; ++key) {
    text += "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CATEGORY\t" + std::to_string(27 + key) + "\t0\t0\t0\t" +
            std::to_string(key) + "\n";
  }
  return text;
}();

std::ostream& operator<<(std::ostream& out, const PinCase& c) { return out << c.tag; }

const std::vector<std::int32_t> kDigitsOnKeys = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

const PinCase kPinCases[] = {
    {"4701", "usersys/live/panels/desk4701.cfg", k4701KeypadLines.c_str(), {37, 28, 29, 30, 31, 32, 33, 34, 35, 36},
     {17, 2, 5, kTypePin, 7, kTypeId, 7}},
    {"4702", "usersys/live/panels/desk4702.cfg", "", kDigitsOnKeys, {20, kTypeId, 20, 1, kTypePin, 20}},
    {"4703", "usersys/live/panels/desk4703.cfg", "", kDigitsOnKeys, {20, kTypeId, 20, 1, kTypePin, 20}},
    {"4705", "usersys/live/panels/desk4705.cfg", kUserProgram, kDigitsOnKeys, {37, kTypeId, 37, 1, kTypePin, 37}},
    {"4707", "usersys/live/panels/desk4707.cfg", "", kDigitsOnKeys, {22, 2, 0, kTypeId, 20, kTypePin, 20}},
    {"4708", "usersys/live/panels/desk4708.cfg", kUserProgram, {54, 35, 36, 37, 41, 42, 43, 47, 48, 49},
     {27, 2, 1, kTypeId, 7, kTypePin, 7}},
    {"4709", "usersys/live/panels/desk4709.cfg", kUserProgram, {10, 0, 1, 2, 3, 4, 5, 6, 7, 8},
     {21, kTypeId, 21, 1, kTypePin, 21}},
    // The 4742's menu: panel page (2), its ID (0), the new ID, SAVE (15), the PIN, SAVE.
    {"4742", "usersys/live/panels/desk4742.cfg", kUserProgram, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     {17, 2, 0, kTypeId, 15, kTypePin, 15}},
    {"4740", "usersys/live/panels/desk4740.cfg", "", {20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
     {13, 2, 1, kTypeId, 9, kTypePin, 9}},
    {"4741", "usersys/live/panels/desk4741.cfg", kUserProgram, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
     {13, 2, 0, kTypeId, 15, kTypePin, 15}},
};

class PanelPinRuleTest : public PanelModelSite, public ::testing::WithParamInterface<PinCase> {
 protected:
  void Type(CLxPanelModel& panel, std::int32_t number) {
    for (char digit : std::to_string(number)) panel.PressButton(GetParam().digitKeys[digit - '0']);
  }
};

// Only the system PIN lets a panel change its ID: a wrong PIN is refused, and so is a typed 0,
// also where the system PIN is 0 (no PIN set).
TEST_P(PanelPinRuleTest, OnlyTheSystemPinChangesThePanelId) {
  const PinCase& c = GetParam();
  struct Entry {
    std::int32_t systemPin;
    std::int32_t typed;
    bool accepted;
  };
  constexpr std::int32_t kNewId = 42;
  const Entry entries[] = {{4321, 4321, true}, {4321, 1234, false}, {0, 0, false}};
  std::ofstream(m_folder / c.configFile, std::ios::app) << c.extraConfig;
  for (const Entry& entry : entries) {
    m_host.changes.clear();
    std::unique_ptr<CLxPanelModel> panel = Start(c.tag, c.configFile, entry.systemPin);
    ASSERT_NE(panel, nullptr);
    panel->PressButton(CLxPanelModel::kRedrawIndex);
    for (std::int32_t step : c.steps) {
      if (step == kTypePin) {
        Type(*panel, entry.typed);
      } else if (step == kTypeId) {
        Type(*panel, kNewId);
      } else {
        panel->PressButton(step);
      }
    }
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected =
        entry.accepted ? std::vector<std::pair<std::int32_t, std::int32_t>>{{kPanelId, kNewId}}
                       : std::vector<std::pair<std::int32_t, std::int32_t>>{};
    EXPECT_EQ(m_host.changes, expected) << "system PIN " << entry.systemPin << ", typed " << entry.typed;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, PanelPinRuleTest, ::testing::ValuesIn(kPinCases),
                         [](const ::testing::TestParamInfo<PinCase>& info) { return std::string(info.param.tag); });

// The 4707's menu takes only keys with a function: on the demo desk, the illumination page's
// raise (81) and lower (115) keys step the selected level.
TEST_F(PanelModelSite, TheDemo4707MenuStepsTheIllumination) {
  std::unique_ptr<CLxPanelModel> panel = Start("4707", "usersys/live/panels/desk4707.cfg");
  ASSERT_NE(panel, nullptr);
  panel->PressButton(CLxPanelModel::kRedrawIndex);
  for (std::int32_t key : {22, 2, 1, 0}) panel->PressButton(key);  // menu, panel, illumination, lower level
  const std::int32_t lower = panel->Settings().illumination.lower;  // 40 of 100 when no local file says otherwise
  panel->PressButton(81);
  EXPECT_EQ(panel->Settings().illumination.lower, lower + 10);
  panel->PressButton(115);
  panel->PressButton(115);
  EXPECT_EQ(panel->Settings().illumination.lower, lower - 10);
}

// Every model's local file passes its salvo lines through one bound: an index below 0 or beyond
// any button is no salvo of the panel and is skipped, a text panel's and a label panel's alike.
TEST_F(PanelModelSite, ALocalSalvoIndexOutsideTheButtonsIsSkipped) {
  const std::pair<const char*, const char*> models[] = {{"4702", "usersys/live/panels/desk4702.cfg"},
                                                        {"4740", "usersys/live/panels/desk4740.cfg"}};
  for (const auto& [tag, configFile] : models) {
    SCOPED_TRACE(tag);
    const std::string localFile = [&, tag = tag, configFile = configFile] {
      std::unique_ptr<CLxPanelModel> first = Start(tag, configFile);
      return first ? first->LocalFilePath() : std::string();
    }();
    ASSERT_FALSE(localFile.empty());
    std::ofstream(localFile, std::ios::trunc) << "LOCAL_SALVO_INDEX_ENTRY\t5\tNEAR\t\n"
                                                 "LOCAL_SALVO_INDEX_ENTRY\t-1\tBELOW\t\n"
                                                 "LOCAL_SALVO_INDEX_ENTRY\t1024\tBEYOND\t\n"
                                                 "LOCAL_SALVO_INDEX_ENTRY\t2147483647\tFAR\t\n";
    std::unique_ptr<CLxPanelModel> panel = Start(tag, configFile);
    ASSERT_NE(panel, nullptr);
    const CRouteBuilder& builder = *panel->RouteBuilder();
    EXPECT_NE(builder.GetSalvoByIndex(5), nullptr);
    for (std::int32_t index : {-1, 1024, 2147483647}) EXPECT_EQ(builder.GetSalvoByIndex(index), nullptr) << index;
  }
}

}  // namespace
}  // namespace lx::panel
