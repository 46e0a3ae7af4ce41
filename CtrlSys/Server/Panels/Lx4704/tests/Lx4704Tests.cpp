// The 4704 on the demo site's local database and an in-process distributor: one-press routing
// and its lamp datagrams, the posted messages, and the sub-panel relay to a master.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "Lx4704Panel.h"
#include "testutils/OnePressPanelTest.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kPanelId = 12;
constexpr std::int32_t kMasterId = 20;

// Buttons: 0 DST 33 (the configured one), 1 DST 34 (also collecting 40), 2 SRC 5, 3 an
// unassigned source, 4 salvo 1, 5 previous source, 6 free source, 7 source-destination
// collecting 41, 8 SRC 7.
constexpr const char* kStandAlone =
    "LX4704\t4\n"
    "PANEL_CONFIG\t33\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_FORCE\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t0\t33\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t1\t34\t40\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t2\t5\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t3\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SALVO\t4\t1\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PREVIOUS_SOURCE\t5\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_FREE_SOURCE\t6\t0\t0\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE_DEST\t7\t3\t41\t0\t0\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t8\t7\t0\t0\t0\n"
    "PANEL_BUTTON_ILLUMINATION\t90\t20\n";

using testing::Datagrams;

std::vector<std::uint8_t> LampDatagram(std::vector<std::uint8_t> firstLamps) {
  return testing::OnePressLampDatagram(38, std::move(firstLamps));
}

using Lx4704Test = testing::OnePressPanelTest;

TEST_F(Lx4704Test, SourceButtonsTakeAtOnceAndTheLampsFollow) {
  CLx4704 panel;
  ASSERT_TRUE(Start(panel, kPanelId, "LX4704", kStandAlone));
  EXPECT_EQ(panel.Settings().modelValue, 4);
  // Destination 33 is bright, the other programmed buttons dim; the source-destination button
  // is not one the panel lights.
  EXPECT_EQ(Lamps(), (Datagrams{LampDatagram({0x21, 0x11, 0x12, 0x12, 0x12, 0x12, 0x12, 0x00, 0x12})}));

  // A take of SRC 5 to DST 33 at one press; its lamp follows once the crosspoint is reported.
  EXPECT_EQ(panel.PressButton(3), S_OK);  // an unassigned source does nothing
  EXPECT_EQ(panel.PressButton(2), S_OK);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, 33);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  for (const LxDevTakeData2& entry : m_distributor->takes[0].entries) EXPECT_EQ(entry.lSrcDevID, 5);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().CountSelectedLevels(), panel.RouteBuilder()->XYRoute().GetSlotCount());
  EXPECT_TRUE(Lamps().empty());

  // What the distributor then reports (the take, or another client's routes) moves the bright
  // lamps; the unassigned source goes out once a current source exists.
  m_distributor->crosspoint = [](const LxDevIDAndVLID& destination) {
    return LxDevDstXPTAndLPRInfo{destination.lDevID == 33 ? 5 : 7, destination.lVLID, {}, sLxSuccess, {}};
  };
  LxStatus status = sLxSuccess;
  panel.DevNotifyEvent({Xpt(33, 1, 5, 1, sLxSuccess)}, &status);
  EXPECT_EQ(Lamps(), (Datagrams{LampDatagram({0x21, 0x11, 0x22, 0x00, 0x12, 0x12, 0x12, 0x00, 0x12})}));
  EXPECT_EQ(panel.PressButton(1), S_OK);  // DST 34, fed by SRC 7
  EXPECT_EQ(Lamps(), (Datagrams{LampDatagram({0x11, 0x21, 0x12, 0x00, 0x12, 0x12, 0x12, 0x00, 0x22})}));
  panel.DevNotifyEvent({Xpt(34, 1, 5, 1, sLxSuccess)}, &status);
  EXPECT_EQ(Lamps(), (Datagrams{LampDatagram({0x11, 0x21, 0x22, 0x00, 0x12, 0x12, 0x12, 0x00, 0x12})}));
}

TEST_F(Lx4704Test, TheButtonsDestinationsAreFollowedInAscendingSlots) {
  CLx4704 panel;
  ASSERT_TRUE(Start(panel, kPanelId, "LX4704", kStandAlone));
  // IDs 0, 33, 34, 40, 41: the unassigned 0 keeps slot 0 empty.
  CMultiDstRoute& list = panel.RouteBuilder()->MDRoute();
  EXPECT_EQ(list.MultiDestLimit(), 6);
  EXPECT_EQ(list.FindEntryAtSlot(0), nullptr);
  const std::int32_t expected[] = {33, 34, 40, 41};
  for (std::int32_t slot = 1; slot <= 4; ++slot) {
    ASSERT_NE(list.FindEntryAtSlot(slot), nullptr) << slot;
    EXPECT_EQ(list.FindEntryAtSlot(slot)->DestinationDevice(), expected[slot - 1]);
  }
}

TEST_F(Lx4704Test, SalvoAndSourceButtonsActOnlyWhileLit) {
  CLx4704 panel;
  ASSERT_TRUE(Start(panel, kPanelId, "LX4704", kStandAlone));
  panel.PressButton(4);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  for (std::int32_t index : {4, 5, 6}) {
    panel.Buttons().GetButton(index)->lamp = 0;
    panel.PressButton(index);
  }
  EXPECT_EQ(m_distributor->salvos.size(), 1u);
  EXPECT_TRUE(m_distributor->takes.empty());
  // Lit, the free-source button takes the levels' free source to the XY destination.
  panel.Buttons().GetButton(6)->lamp = 0x12;
  panel.PressButton(6);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, 33);
  EXPECT_EQ(m_distributor->takes[0].entries.at(0).lSrcDevID, 32);
}

TEST_F(Lx4704Test, PostedMessagesAndTheLocalFile) {
  CLx4704 panel;
  ASSERT_TRUE(Start(panel, kPanelId, "LX4704", kStandAlone));
  std::ifstream in(panel.LocalFilePath());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("DEVICE_TYPE\tLX4704\n"), std::string::npos);
  EXPECT_NE(text.find("PANEL_BUTTON_ILLUMINATION\t90\t20\t"), std::string::npos);
  Lamps();

  const std::vector<std::uint8_t> lit = LampDatagram({0x21, 0x11, 0x12, 0x12, 0x12, 0x12, 0x12, 0x00, 0x12});
  const std::tuple<PanelUpdate, HRESULT, Datagrams> posts[] = {
      {PanelUpdate::kNotification, S_OK, {}},  // nothing changed within 5 s
      {PanelUpdate::kDownloadStarted, S_OK, {LampDatagram({})}},
      {PanelUpdate::kForced, S_OK, {}},  // counted while downloading
      {static_cast<PanelUpdate>(4), S_OK, {}},
  };
  for (const auto& [update, result, lamps] : posts) {
    EXPECT_EQ(panel.PostPanelMessage(update), result) << static_cast<int>(update);
    EXPECT_EQ(Lamps(), lamps) << static_cast<int>(update);
  }
  EXPECT_TRUE(panel.IsDownloading());
  // 301 posts in all end the download.
  for (int i = 0; i < 298; ++i) panel.PostPanelMessage(PanelUpdate::kInformational);
  EXPECT_TRUE(panel.IsDownloading());
  panel.PostPanelMessage(PanelUpdate::kInformational);
  EXPECT_FALSE(panel.IsDownloading());
  EXPECT_TRUE(Lamps().empty());
  // After the download: the end redraws and succeeds, an unknown message is refused.
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kForced), S_OK);
  EXPECT_EQ(Lamps(), Datagrams{lit});
  EXPECT_EQ(panel.PostPanelMessage(static_cast<PanelUpdate>(4)), E_INVALIDARG);
}

// A destination of the standard level set without its first level (video): audio 1 and 2 only.
constexpr std::int32_t kAudioOnlyDestination = 90;
enum : std::int32_t { kStandardLevelSet = 1, kAudio1 = 2, kAudio2 = 3, kDestinationSide = 2 };

const lx::demo::testing::TableRows kAudioOnlyDestinationRows = {
    {"Device", {{kAudioOnlyDestination, "AUDONLY", "Audio only", kStandardLevelSet}}},
    {"PhysConn",
     {{9001, "", kAudioOnlyDestination, kAudio1, kDestinationSide, 60},
      {9002, "", kAudioOnlyDestination, kAudio2, kDestinationSide, 61}}}};

TEST_F(Lx4704Test, TheSourceShownIsThatOfTheDestinationsFirstLevel) {
  AddRows(kAudioOnlyDestinationRows);
  CLx4704 panel;
  ASSERT_TRUE(Start(panel, kPanelId, "LX4704",
                    "PANEL_CONFIG\t90\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_FORCE\n"
                    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t0\t90\t0\t0\t0\n"
                    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t1\t5\t0\t0\t0\n"
                    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t2\t7\t0\t0\t0\n"));
  ASSERT_EQ(panel.RouteBuilder()->XYRoute().FirstAvailableSlot(), 1);
  Lamps();
  m_distributor->crosspoint = [](const LxDevIDAndVLID& destination) {
    return LxDevDstXPTAndLPRInfo{5, destination.lVLID, {}, sLxSuccess, {}};
  };
  LxStatus status = sLxSuccess;
  panel.DevNotifyEvent({Xpt(kAudioOnlyDestination, kAudio1, 5, kAudio1, sLxSuccess)}, &status);
  EXPECT_EQ(Lamps(), (Datagrams{LampDatagram({0x21, 0x22, 0x12})}));
}

TEST_F(Lx4704Test, ASubPanelHandsItsPressesToTheMaster) {
  auto master = std::make_shared<testing::RecordingMaster>();
  ASSERT_TRUE(Start(*master, kMasterId, "LX4702", "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t0\t9\t0\t0\t0\n"));
  CLx4704 panel;
  ASSERT_TRUE(Start(panel, kPanelId, "LX4704",
                    std::string(kStandAlone) + "LX4704_SUBPANEL\t" + std::to_string(kMasterId) + "\n"));
  EXPECT_EQ(panel.DependentConfiguration(), kMasterId);
  Lamps();

  // The master is not running yet: the press is dropped and a post darkens the lamps, once.
  panel.DeliverMessage(testing::PressMessage(2));
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kNotification), S_OK);
  EXPECT_EQ(Lamps(), Datagrams{LampDatagram({})});
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kNotification), S_OK);
  EXPECT_TRUE(Lamps().empty());

  // The first press the master does not know registers the panel and is lost; the next one is
  // the master's press of the panel's button, after the master's own 38.
  m_host.running[kMasterId] = master;
  panel.DeliverMessage(testing::PressMessage(2));
  EXPECT_TRUE(master->presses.empty());
  ASSERT_EQ(master->Expansions().count(kPanelId), 1u);
  EXPECT_EQ(master->Expansions().at(kPanelId).endButton, 38 + 38);
  panel.DeliverMessage(testing::PressMessage(2));
  EXPECT_EQ(master->presses, std::vector<std::int32_t>{38 + 2});
  EXPECT_TRUE(m_distributor->takes.empty());

  // A download start does not hold a sub-panel's presses but darkens it; the end does nothing.
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
  EXPECT_FALSE(panel.IsDownloading());
  EXPECT_EQ(Lamps(), Datagrams{LampDatagram({})});
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kForced), S_OK);
  EXPECT_TRUE(Lamps().empty());
}

}  // namespace
}  // namespace lx::panel
