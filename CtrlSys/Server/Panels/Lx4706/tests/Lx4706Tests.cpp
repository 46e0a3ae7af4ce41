// The 4706 on the demo site's local database and an in-process distributor: the panel lock and
// its lamp datagrams, and the registration of a sub-panel of 68 buttons with its master.
#include <gtest/gtest.h>

#include <memory>

#include "Lx4706Panel.h"
#include "testutils/OnePressPanelTest.h"

namespace lx::panel {
namespace {

using testing::Datagrams;
using Lx4706Test = testing::OnePressPanelTest;

// Buttons: 0 DST 33 (the configured one), 1 SRC 5, 2 salvo 1, 66 panel lock.
constexpr const char* kConfig =
    "LX4706\t13\n"
    "PANEL_CONFIG\t33\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_FORCE\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t0\t33\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t1\t5\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SALVO\t2\t1\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PANEL_LOCK\t66\t0\t0\t0\t0\n";

std::vector<std::uint8_t> LampDatagram(std::vector<std::uint8_t> firstLamps, std::uint8_t lockLamp) {
  std::vector<std::uint8_t> payload = testing::OnePressLampDatagram(68, std::move(firstLamps));
  payload[payload.size() - 2] = lockLamp;  // button 66
  return payload;
}

TEST_F(Lx4706Test, ThePanelLockHoldsEveryOtherButton) {
  CLx4706 panel;
  ASSERT_TRUE(Start(panel, 12, "LX4706", kConfig));
  EXPECT_EQ(Lamps(), (Datagrams{LampDatagram({0x21, 0x12, 0x12}, 0x15)}));

  // Locked: only the lock button is lit and every other press does nothing; unlocked again the
  // panel routes.
  const std::tuple<std::int32_t, Datagrams, std::size_t> presses[] = {
      {66, {LampDatagram({}, 0x25)}, 0},
      {1, {}, 0},
      {2, {}, 0},
      {66, {LampDatagram({0x21, 0x12, 0x12}, 0x15)}, 0},
      {1, {}, 1},
  };
  for (const auto& [index, lamps, takes] : presses) {
    EXPECT_EQ(panel.PressButton(index), S_OK);
    EXPECT_EQ(Lamps(), lamps) << index;
    EXPECT_EQ(m_distributor->takes.size(), takes) << index;
  }
  EXPECT_TRUE(m_distributor->salvos.empty());
  EXPECT_EQ(panel.State(), CLx4706::kNormalState);
}

TEST_F(Lx4706Test, ASubPanelRegistersItsSixtyEightButtons) {
  auto master = std::make_shared<testing::RecordingMaster>();
  ASSERT_TRUE(Start(*master, 20, "LX4702", ""));
  m_host.running[20] = master;
  CLx4706 panel;
  ASSERT_TRUE(Start(panel, 12, "LX4706", std::string(kConfig) + "LX4706_SUBPANEL\t20\n"));
  EXPECT_TRUE(Lamps().empty());  // a sub-panel's lamps are its master's

  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kNotification), S_OK);
  ASSERT_EQ(master->Expansions().count(12), 1u);
  EXPECT_EQ(master->Expansions().at(12).endButton, 38 + 68);
  panel.DeliverMessage(testing::PressMessage(1));
  EXPECT_EQ(master->presses, std::vector<std::int32_t>{38 + 1});
  EXPECT_TRUE(m_distributor->takes.empty());
}

}  // namespace
}  // namespace lx::panel
