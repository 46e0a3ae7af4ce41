// Rules every panel model keeps, as one table over the models the panel server serves, each
// started with its demo desk's configuration on an in-process distributor.
#include <gtest/gtest.h>

#include <filesystem>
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
    {"TB16", "usersys/live/panels/tb16.cfg", {20}, "locked"},
    {"TB32", "usersys/live/panels/tb32.cfg", {36}, "locked"},
};

class PanelModelRuleTest : public testing::PanelModelTestSite, public ::testing::WithParamInterface<ModelCase> {
 protected:
  void SetUp() override {
    PanelModelTestSite::SetUp();
    std::string error;
    ASSERT_EQ(lx::demo::WritePanelConfigFiles(m_folder.string(), &error), S_OK) << error;
    RegisterPanelModels(m_models);
  }

  // The model of the case started on its demo desk; null when it could not start.
  std::unique_ptr<CLxPanelModel> Start(const ModelCase& c) {
    std::unique_ptr<CLx470xPanel> object = m_models.Create(c.tag);
    auto* model = dynamic_cast<CLxPanelModel*>(object.get());
    if (!model) return nullptr;
    object.release();
    std::unique_ptr<CLxPanelModel> panel(model);
    const LxPanelStartParams params = testing::TableTestParams((m_folder / c.configFile).string(), m_folder.string(),
                                                               &m_session, &m_host, s_localDb, m_distributor->Factory());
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

// A panel that missed a poll may have lost its lamps: after message 3 it shows again what its
// state shows, in menus and locked too, so that the lit keys there still answer.
TEST_P(PanelModelRuleTest, AfterLampsClearedThePanelShowsItsStateAgain) {
  const ModelCase& c = GetParam();
  std::unique_ptr<CLxPanelModel> panel = Start(c);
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

}  // namespace
}  // namespace lx::panel
