// A TB16 started by the panel server from a scripted panel's announcement over UDP: its first
// lamp message, and the refusal of a configuration file meant for the TB32.
#include <gtest/gtest.h>

#include "TBPanelModels.h"
#include "testutils/PanelServerFixture.h"
#include "testutils/ScriptedPanel.h"

namespace lx::panel::testing {
namespace {

constexpr std::uint8_t kTypeTB16 = 20;

class TBPanelServerTest : public PanelServerFixture {
 protected:
  void SetUp() override {
    PanelServerFixture::SetUp();
    RegisterTBPanels(m_models);
  }
};

TEST_F(TBPanelServerTest, AnAnnouncedTB16StartsDarkAndAFileOfTheOtherModelIsRefused) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::uint8_t> display;  // the payload of the first message 289
    std::vector<std::int32_t> running;  // the panels running once the start-up has ended
  };
  std::vector<std::uint8_t> dark{0x02, 0x01, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00};
  dark.insert(dark.end(), 16, ' ');
  dark.insert(dark.end(), {0x00, 38});
  dark.insert(dark.end(), 38, 0);
  const std::string badConfig = "Bad CNFG       7";
  std::vector<std::uint8_t> refused{1, 1, 1, 0, 16, 0, 0, 0, 0};
  refused.insert(refused.end(), badConfig.begin(), badConfig.end());
  const Case cases[] = {
      {"plain", "DEVICE_TYPE\tLXTB16\nPANEL_CONFIG\t33\n", dark, {kStudioPanel}},
      {"another model's file", "DEVICE_TYPE\tLXTB32\n", refused, {}},
  };
  StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig("p7.cfg", c.config);
    ScriptedPanel panel(ServerPort());
    panel.Announce(kStudioPanel, kTypeTB16);
    const auto shown = panel.WaitFor(289, std::chrono::seconds(10));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->payload, c.display);
    // The first lamp message goes out while the server still starts the panel: a shut-down
    // before the panel is listed as running would find nothing to end, and the next case's
    // panel would meet this one still running.
    ASSERT_TRUE(Running(c.running));
    if (!c.running.empty()) ASSERT_EQ(m_server->ShutdownPanel(kStudioPanel), S_OK);
    ASSERT_TRUE(Running({}));
  }
}

}  // namespace
}  // namespace lx::panel::testing
