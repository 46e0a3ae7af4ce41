// The 4746, 4747 and 4748 on the demo site's local database and an in-process distributor: a 4746 on
// its own routes with its 46 buttons (lamp message, device list positions around its back
// button at 22), the 4747 pages its list from button 1; a 4746 stacked under a real 4742 master
// registers on every notification update, hands the master each press and sends nothing of its
// own, and one whose master is gone drops the press and shows dark lamps; the label groups of
// each model; a 4748 in its stand-alone mode routing three groups.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Lx4742.h"
#include "Lx4746.h"
#include "Lx4747.h"
#include "Lx4748.h"
#include "Lx4749.h"
#include "PanelCodes.h"
#include "PanelModelTestSite.h"
#include "Platform/Sys/TickCount.h"
#include "testutils/OnePressPanelTest.h"

namespace lx::panel {
namespace {

using S = CGraphicXYMDPanel;
constexpr std::int32_t kDst1Device = 33;
constexpr std::int32_t kMasterId = 40;
constexpr std::uint32_t kExpansionAddress = 0x0200007F;  // 127.0.0.2

std::string Button(const char* function, std::int32_t index, const std::string& params = "0\t0\t0\t0") {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         params + "\n";
}

// Sources 1 and 2 at 0 and 1, the CAM list at 2, take at 3, mode at 4, a button of no function at
// 22 (a list's back button on the 4746); the expansion's take at 45.
std::string Page() {
  return "PAGE_NAME\t1\tMAIN\n" + Button("SOURCE", 0, "1\t0\t0\t2") + Button("SOURCE", 1, "2\t0\t0\t2") +
         Button("CATEGORY", 2, "1\t0\t0\t2") + Button("TAKE", 3) + Button("XY_MD_MODE", 4) + Button("USERDEFINED", 22) +
         Button("TAKE", 45);
}
constexpr const char* kXYMode = "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\n";

// A panel object of the model that `deviceType` names ("LX4746", "LX4747" or "LX4748").
std::unique_ptr<CLabelGraphicModel> MakeLabelPanel(const std::string& deviceType) {
  if (deviceType == "LX4746") return std::make_unique<CLx4746>();
  if (deviceType == "LX4747") return std::make_unique<CLx4747>();
  return std::make_unique<CLx4748>();
}

// The models with an information page, level assignment and an MD page-number entry.
struct PagedModel {
  const char* deviceType;
  std::unique_ptr<CLabelGraphicModel> (*make)();
};
const PagedModel kPagedModels[] = {
    {"LX4746", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4746); }},
    {"LX4747", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4747); }},
};

class Lx4746Test : public testing::PanelModelTestSite {
 protected:
  static void SetUpTestSuite() {
    PanelModelTestSite::SetUpTestSuite();
    AddDemoSuffixes();
  }
  std::vector<testing::RecordingSession::Sent> OfCode(std::uint16_t code) {
    std::vector<testing::RecordingSession::Sent> sent;
    for (auto& message : m_session.Take()) {
      if (message.code == code) sent.push_back(message);
    }
    return sent;
  }
  // The information page opened over `messages` notes and paged by `keys`, `step` lines a page:
  // before each key `down` is lit while lines follow the page shown and `up` from the second page
  // on, and `shows` (when given) checks the page from its first line; after it the first line
  // shown is the next of `offsets`.
  struct InfoPaging {
    std::int32_t messages;
    std::vector<std::int32_t> keys;
    std::vector<std::int32_t> offsets;
  };
  struct InfoKeys {
    std::int32_t info, down, up, step;
  };
  static void ExpectInfoPaging(CLabelGraphicModel& panel, const InfoPaging& test, const InfoKeys& keys,
                               const std::function<void(std::int32_t first)>& shows = {}) {
    for (std::int32_t n = 0; n < test.messages; ++n) panel.RouteBuilder()->PostUserMessage("NOTE " + std::to_string(n));
    panel.PressButton(keys.info);
    ASSERT_EQ(panel.State(), CGraphicXYMDPanel::kInfo);
    const auto lit = [&](std::int32_t button) { return panel.Buttons().GetButton(button)->lamp != 0; };
    for (std::size_t key = 0; key < test.keys.size(); ++key) {
      SCOPED_TRACE("before key " + std::to_string(key));
      const std::int32_t shown = panel.InfoScroll();
      EXPECT_EQ(lit(keys.down), shown + keys.step < test.messages);
      EXPECT_EQ(lit(keys.up), shown >= keys.step);
      if (shows) shows(shown);
      panel.PressButton(test.keys[key]);
      EXPECT_EQ(panel.InfoScroll(), test.offsets[key]) << "after the key";
    }
  }
  // The lamp messages among those sent (289: 1, 0, count, lamps).
  std::vector<testing::RecordingSession::Sent> LampMessages() {
    std::vector<testing::RecordingSession::Sent> lamps;
    for (auto& message : OfCode(kPanelOutput)) {
      if (message.payload.size() >= 3 && message.payload[0] == 1 && message.payload[1] == 0) lamps.push_back(message);
    }
    return lamps;
  }
};

TEST_F(Lx4746Test, AStandAlone4746TakesWithItsFortySixButtonsAndListsAroundButton22) {
  CLx4746 panel;
  EXPECT_EQ(panel.State(), S::kMD);
  ASSERT_TRUE(panel.Initialize(StartParams(Page() + kXYMode, "LX4746")));
  EXPECT_EQ(panel.State(), S::kXY);
  EXPECT_FALSE(panel.IsClient());
  EXPECT_EQ(panel.BehaviourModel(), 460);
  const auto started = m_session.Take();
  EXPECT_TRUE(std::any_of(started.begin(), started.end(), [](const auto& m) { return m.code == kIllumination; }));

  panel.PressButton(1);
  panel.PressButton(3);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst1Device);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
  const auto lamps = LampMessages();
  ASSERT_FALSE(lamps.empty());
  EXPECT_EQ(lamps.back().payload.size(), 3u + 46u) << "one lamp per button";

  panel.PressButton(2);
  ASSERT_EQ(panel.State(), S::kXYSourceList);
  panel.PressButton(1);
  EXPECT_EQ(panel.LastSource(), 2) << "button 1 is position 1";
  panel.PressButton(45);
  EXPECT_EQ(panel.ListPage(), 0) << "45 pages on only when a further page holds devices: the CAM list fits one";
  panel.PressButton(22);
  EXPECT_EQ(panel.State(), S::kXY) << "back on page 0 leaves the list";
  EXPECT_EQ(panel.PassExpansionBtnPress(99, 0), true) << "a 4746 is no master: nothing to refuse";
}

TEST_F(Lx4746Test, The4747ListHasItsBackButtonAtZero) {
  CLx4747 panel;
  ASSERT_TRUE(panel.Initialize(StartParams(Page() + kXYMode, "LX4747")));
  EXPECT_EQ(panel.BehaviourModel(), 0);
  panel.PressButton(2);
  ASSERT_EQ(panel.State(), S::kXYSourceList);
  panel.PressButton(2);
  EXPECT_EQ(panel.LastSource(), 2) << "button 2 is position 1";
  panel.PressButton(0);
  EXPECT_EQ(panel.State(), S::kXY);
  EXPECT_FALSE(panel.Initialize(StartParams(Page(), "LX4746"))) << "another model's file";
}

// The selection keys (10 to 13) and the status key (14) of each model show the route, in the
// bytes its panel reads: in XY the destination's levels (a slot without a level blank and dark), in
// MD the entries and the selected one's status with its destination on the bottom line.
TEST_F(Lx4746Test, EachModelsSelectionAndStatusKeysShowTheRouteInTheirLabelRecordsAndLamps) {
  m_distributor->crosspoint = [](const LxDevIDAndVLID&) {  // every destination free
    LxDevDstXPTAndLPRInfo info{};
    info.oDstLPR.eState = lprLxRelease;
    info.oSrcLPR.eState = lprLxRelease;
    info.eDstStatus = sLxSuccess;
    return info;
  };
  struct Model {
    const char* deviceType;
    std::unique_ptr<CLabelGraphicModel> (*make)();
    std::size_t cellsPerGroup;
  } const kModels[] = {
      {"LX4746", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4746); }, 9},
      {"LX4747", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4747); }, 8},
      {"LX4748", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4748); }, 9},
  };
  const std::string page = "PAGE_NAME\t1\tMAIN\n" + Button("SOURCE", 0, "1\t0\t0\t2") + Button("SOURCE", 1, "2\t0\t0\t2") +
                           Button("TAKE", 3) + Button("XY_MD_MODE", 4) + Button("SELECTION", 10, "0\t0\t0\t2") +
                           Button("SELECTION", 11, "1\t0\t0\t2") + Button("SELECTION", 12, "2\t0\t0\t2") +
                           Button("SELECTION", 13, "3\t0\t0\t2") + Button("XYDISPLAY", 14) + Button("LEVEL_ASSIGN", 15);
  for (const Model& model : kModels) {
    SCOPED_TRACE(model.deviceType);
    std::unique_ptr<CLabelGraphicModel> panel = model.make();
    ASSERT_TRUE(panel->Initialize(StartParams(page + kXYMode + "MULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\n"
                                                            "MULTI_DEST_INDEX_ENTRY\t2\t35\tTRUE\tTRUE\n",
                                              model.deviceType)));
    ASSERT_EQ(panel->State(), S::kXY);
    m_session.Take();
    panel->PressButton(1);  // SRC02 preset on every level of DST01
    // The last label record and lamp byte sent for each button.
    std::map<std::int32_t, std::string> records;
    std::map<std::int32_t, std::uint8_t> lamps;
    const auto readSent = [&] {
      for (const auto& message : OfCode(kPanelOutput)) {
        const std::vector<std::uint8_t>& p = message.payload;
        if (p.size() > 3 && p[0] == 1 && p[1] == 0) {
          for (std::int32_t b = 10; b <= 14; ++b) lamps[b] = p[3 + b];
        } else if (p.size() > 5 && p[0] == 1 && p[1] == 1 && p[2] != 4) {
          for (std::int32_t b = 10; b <= 14; ++b) {
            if (static_cast<std::size_t>(b) / model.cellsPerGroup != p[2]) continue;
            const std::size_t at = 5 + (b % model.cellsPerGroup) * 27;
            records[b] = std::string(p.begin() + at, p.begin() + at + 27);
          }
        }
      }
    };
    readSent();
    CSingleDstRoute& xy = panel->RouteBuilder()->XYRoute();
    for (std::int32_t slot = 0; slot < 3; ++slot) {
      LabelCell expected;
      expected.SetLine(0, xy.GetStatusTextAtSlot(slot));
      expected.SetLine(1, "SRC02");
      expected.SetLine(2, xy.GetLevelNameAtSlot(slot));
      ASSERT_EQ(records[10 + slot].size(), 27u) << "slot " << slot;
      EXPECT_EQ(records[10 + slot].substr(3), std::string(expected.text.begin(), expected.text.end())) << "slot " << slot;
      EXPECT_EQ(lamps[10 + slot], 0x26) << "selected, with its preset";
    }
    EXPECT_EQ(records[13].substr(3), std::string(24, ' ')) << "DST01 has no fourth level";
    EXPECT_EQ(lamps[13], 0x00);
    LabelCell status;
    status.SetLine(0, "XY-STAT");
    status.SetLine(1, xy.GetStatusTextAtSlot(xy.FirstAvailableSlot()));
    status.SetLine(2, "DST01");
    EXPECT_EQ(records[14].substr(3), std::string(status.text.begin(), status.text.end()))
        << "the status key names the destination on its bottom line";
    panel->PressButton(15);  // level assignment: the status key asks for the source level
    ASSERT_EQ(panel->State(), S::kLevelAssignSource);
    readSent();
    EXPECT_EQ(records[14].substr(3), " SELECT  SOURCE  LEVEL  ");
    panel->PressButton(15);
    ASSERT_EQ(panel->State(), S::kXY);

    panel->PressButton(4);  // MD
    ASSERT_EQ(panel->State(), S::kMD);
    panel->PressButton(10);  // the DST01 entry
    panel->PressButton(1);
    readSent();
    EXPECT_EQ(records[10].substr(3, 8), panel->Label(10)->Line(0));
    EXPECT_EQ(records[10].substr(11), " SRC02   DST01  ") << "preset and destination";
    EXPECT_EQ(lamps[10], 0x26) << "selected and takeable";
    EXPECT_EQ(records[11].substr(19), " DST03  ");
    EXPECT_EQ(lamps[11] & 0x0F, 0x02) << "selectable, in its colour";
    EXPECT_EQ(lamps[11] & 0xF0, 0x10);
    EXPECT_EQ(records[12].substr(3), std::string(24, ' ')) << "no entry at slot 2";
    EXPECT_EQ(lamps[12], 0x00);
    LabelCell entryStatus;
    entryStatus.SetLine(0, panel->Label(10)->Line(0));
    entryStatus.SetLine(1, "SRC02");
    entryStatus.SetLine(2, "DST01");
    EXPECT_EQ(records[14].substr(3), std::string(entryStatus.text.begin(), entryStatus.text.end()))
        << "the status key: the entry's status, preset and destination";
  }
}

// The MD page-number entry lights BACK, CLEAR once a number is typed, and only the digits that
// lead to a page of the list (12 entries, 4 a page: 1 to 3), in the colour of the page's last
// category key; every other key there is dark, and so does nothing.
TEST_F(Lx4746Test, ThePageNumberEntryLightsOnlyTheDigitsThatLeadToAPage) {
  std::string pages = "PAGE_NAME\t1\tMAIN\n" + Button("XY_MD_MODE", 4) + Button("MD_PAGING_MODE", 5, "0\t0\t2\t0");
  for (std::int32_t slot = 0; slot < 4; ++slot) pages += Button("SELECTION", 10 + slot, std::to_string(slot) + "\t0\t0\t2");
  pages += "PAGE_NAME\t2\tDIGITS\n";
  for (std::int32_t digit = 1; digit <= 10; ++digit) pages += Button("CATEGORY", digit - 1, "0\t0\t" + std::to_string(digit) + "\t2");
  pages += Button("CATEGORY", 11, "0\t0\t0\t9") + Button("TAKE", 12) + Button("SOURCE", 13, "1\t0\t0\t2") +
           Button("TOGGLE_DISPLAY", 14) + Button("CLEAR", 20) + Button("BACK", 21);
  using Lamps = std::vector<std::uint8_t>;
  //                          digits 1 to 9, 0           10  11  12  13  14  15 - 19         20    21
  const Lamps nothingTyped = {0x14, 0x14, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  const Lamps oneTyped = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x10};
  for (const PagedModel& model : kPagedModels) {
    SCOPED_TRACE(model.deviceType);
    std::unique_ptr<CLabelGraphicModel> panel = model.make();
    ASSERT_TRUE(panel->Initialize(StartParams(pages + kXYMode + "MULTI_DEST_LIMIT\t12\n", model.deviceType)));
    panel->PressButton(4);
    ASSERT_EQ(panel->State(), S::kMD);
    m_session.Take();
    const auto lastLamps = [&] {
      const std::vector<testing::RecordingSession::Sent> sent = LampMessages();
      if (sent.empty()) return Lamps{};
      const Lamps& payload = sent.back().payload;
      return Lamps(payload.begin() + 3, payload.begin() + 3 + static_cast<std::ptrdiff_t>(nothingTyped.size()));
    };
    panel->PressButton(5);
    ASSERT_EQ(panel->State(), S::kMDPageNumber);
    EXPECT_EQ(lastLamps(), nothingTyped);
    panel->PressButton(0);  // 1: no digit leads on from page 1 of 3
    EXPECT_EQ(panel->Buttons().GetButton(0)->lamp, 0);
    EXPECT_EQ(lastLamps(), oneTyped);
    panel->PressButton(20);
    EXPECT_EQ(lastLamps(), nothingTyped) << "CLEAR empties the number";
    panel->PressButton(12);
    panel->PressButton(13);
    EXPECT_EQ(panel->State(), S::kMDPageNumber) << "dark keys do nothing";
    panel->PressButton(21);
    EXPECT_EQ(panel->State(), S::kMD);
  }
}

// The information and level-assign pages leave the lock key dark: a press there locks nothing,
// and the page's own key still leads back to where it was opened from.
TEST_F(Lx4746Test, ALockKeyPressOnTheInfoOrLevelAssignPageLeavesTheWayBack) {
  const std::string page = Page() + Button("INFO", 5) + Button("LEVEL_ASSIGN", 6) + Button("PANEL_LOCK", 7);
  for (const PagedModel& model : kPagedModels) {
    for (const std::int32_t opener : {5, 6}) {
      SCOPED_TRACE(std::string(model.deviceType) + (opener == 5 ? " info" : " level assign"));
      std::unique_ptr<CLabelGraphicModel> panel = model.make();
      ASSERT_TRUE(panel->Initialize(StartParams(page + kXYMode, model.deviceType)));
      panel->PressButton(1);  // a preset, for the level assignment
      panel->PressButton(opener);
      ASSERT_NE(panel->State(), S::kXY);
      EXPECT_EQ(panel->Buttons().GetButton(7)->lamp, 0) << "the lock key is dark here";
      panel->PressButton(7);
      panel->PressButton(7);
      panel->PressButton(opener);
      EXPECT_EQ(panel->State(), S::kXY);
    }
  }
}

// USE_CATEGORY_COLOR lights a 4746's or 4747's category list in its category button's colour.
TEST_F(Lx4746Test, ACategoryListTakesItsButtonsColourWhenAsked) {
  struct Model {
    const char* deviceType;
    std::unique_ptr<CLabelGraphicModel> (*make)();
    std::int32_t firstPosition;  // the list's first device
  } const kModels[] = {
      {"LX4746", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4746); }, 0},
      {"LX4747", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4747); }, 1},
  };
  for (const Model& model : kModels) {
    const std::string page = "PAGE_NAME\t1\tMAIN\n" + Button("CATEGORY", 20, "1\t0\t0\t9") +  // a blue CAM key
                             Button("USERDEFINED", model.firstPosition);
    for (const bool coloured : {false, true}) {
      SCOPED_TRACE(std::string(model.deviceType) + (coloured ? " coloured" : ""));
      std::unique_ptr<CLabelGraphicModel> panel = model.make();
      ASSERT_TRUE(panel->Initialize(
          StartParams(page + (coloured ? "USE_CATEGORY_COLOR\tTRUE\n" : ""), model.deviceType)));
      panel->PressButton(20);
      ASSERT_EQ(panel->State(), S::kMDSourceList);
      EXPECT_EQ(panel->Buttons().GetButton(model.firstPosition)->lamp, coloured ? LitLamp(kBlue) : LitLamp(kGreen));
    }
  }
}

// A 4746 in STACKING_MASTER_MODE keeps its state and page at a default state and draws nothing
// itself.
TEST_F(Lx4746Test, AStackingMaster4746KeepsItsStateAndDrawsNothing) {
  CLx4746 panel;
  ASSERT_TRUE(panel.Initialize(StartParams(Page() + kXYMode + "PANEL_BEHAVIOR_MODEL\tSTACKING_MASTER_MODE\n", "LX4746")));
  EXPECT_EQ(panel.BehaviourModel(), 461);
  EXPECT_FALSE(panel.IsClient());
  EXPECT_EQ(panel.State(), S::kMD) << "not the XY state of its display mode";
  panel.PostPanelMessage(PanelUpdate::kForced);
  panel.PressButton(4);
  EXPECT_TRUE(OfCode(kPanelOutput).empty()) << "no lamps or labels of its own";
}

// A category ALL (6) of the 32 destinations, more than one list page of a 4747 or 4748.
class LabelListPagesTest : public Lx4746Test {
 protected:
  static void SetUpTestSuite() {
    Lx4746Test::SetUpTestSuite();
    lx::demo::testing::TableRows::value_type::second_type details;
    for (int i = 0; i < 32; ++i) details.push_back({6, kDst1Device + i, i + 1, 0, 0, 0, 0, 0, 0, 0, 0});
    AddRows({{"Category", {{6, "ALL"}}}, {"CategoryDetail", details}});
  }
};

// The page keys of a 4747's or 4748's list point (0x26) to the current destination when it lies
// on another page.
TEST_F(LabelListPagesTest, PageKeysPointToTheCurrentDeviceOnAnotherPage) {
  struct Model {
    const char* deviceType;
    std::unique_ptr<CLabelGraphicModel> (*make)();
    std::int32_t back, next;
  } const kModels[] = {
      {"LX4747", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4747); }, 0, 29},
      {"LX4748", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4748); }, 20, 26},
  };
  for (const Model& model : kModels) {
    for (const std::int32_t destination : {kDst1Device, kDst1Device + 31}) {
      SCOPED_TRACE(std::string(model.deviceType) + " DST" + std::to_string(destination - kDst1Device + 1));
      std::unique_ptr<CLabelGraphicModel> panel = model.make();
      const std::string page = "PAGE_NAME\t1\tMAIN\n" + Button("CATEGORY", 3, "0\t6\t0\t0") +
                               Button("USERDEFINED", model.back) + Button("USERDEFINED", model.next);
      ASSERT_TRUE(panel->Initialize(StartParams(
          page + "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t" + std::to_string(destination) + "\t0\n",
          model.deviceType)));
      panel->PressButton(3);
      ASSERT_EQ(panel->State(), S::kXYDestList);
      const auto lamp = [&](std::int32_t button) { return panel->Buttons().GetButton(button)->lamp; };
      if (destination == kDst1Device) {
        EXPECT_EQ(lamp(model.next), 0x16) << "on this page: the page keys as ever";
        panel->PressButton(model.next);
        ASSERT_EQ(panel->ListPage(), 1);
        EXPECT_EQ(lamp(model.back), 0x26) << "DST01 on the page before";
      } else {
        EXPECT_EQ(lamp(model.next), 0x26) << "DST32 on a later page";
      }
    }
  }
}

class Lx4746StackTest : public Lx4746Test {
 protected:
  void SetUp() override {
    Lx4746Test::SetUp();
    // The distributor reports every destination free, with no source.
    m_distributor->crosspoint = [](const LxDevIDAndVLID&) {
      LxDevDstXPTAndLPRInfo info{};
      info.oDstLPR.eState = lprLxRelease;
      info.oSrcLPR.eState = lprLxRelease;
      info.eDstStatus = sLxSuccess;
      return info;
    };
    LxPanelStartParams params = StartParams(
        "PANEL_BEHAVIOR_MODEL\tSTACKING_MASTER_MODE\nLX4746_SUBPANEL\t1\t" + std::to_string(kPanelId) + "\n" + kXYMode +
            "PAGE_NAME\t1\tMAIN\n" + Button("TAKE", 6) + Button("SOURCE", 0, "1\t0\t0\t1"),
        "LX4742");
    params.panelId = kMasterId;
    params.session = &m_masterSession;
    m_master = std::make_shared<CLx4742>();
    ASSERT_TRUE(m_master->Initialize(params));
    m_host.configs[kPanelId] = Write("expansion.cfg", "DEVICE_TYPE\tLX4746\n" + Page() + kClient);
  }
  LxPanelStartParams ClientParams() {
    LxPanelStartParams params = StartParams(Page() + kClient, "LX4746");
    params.ipAddress = kExpansionAddress;
    return params;
  }
  static constexpr const char* kClient = "PANEL_BEHAVIOR_MODEL\tSTACKING_EXPANSION_MODE\nLX4742_MASTER_PANEL\t40\n";
  testing::RecordingSession m_masterSession;
  std::shared_ptr<CLx4742> m_master;
};

TEST_F(Lx4746StackTest, AnExpansionRegistersOnEveryUpdateHandsItsPressesOnAndSendsNothingOfItsOwn) {
  lx::FrozenTickCountForTest clock(1000);
  CLx4746 panel;
  ASSERT_TRUE(panel.Initialize(ClientParams()));
  EXPECT_TRUE(panel.IsClient());
  EXPECT_EQ(panel.DependentConfiguration(), kMasterId);
  EXPECT_EQ(panel.BehaviourModel(), kBehaviour4746Client);
  EXPECT_EQ(panel.State(), CLabelGraphicModel::kClientState);
  EXPECT_TRUE(OfCode(kPanelOutput).empty()) << "no lamps or labels of its own";
  EXPECT_TRUE(OfCode(kIllumination).empty());

  m_host.running[kMasterId] = m_master;
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kNotification), S_OK);
  const ExpansionRegistry shown = m_master->Expansions();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.begin()->second.panelId, kPanelId);
  EXPECT_EQ(shown.begin()->second.firstButton, 36);
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kNotification), S_OK) << "registered again, refused quietly";
  EXPECT_EQ(m_master->Expansions().size(), 1u);

  // Its source 2 (button 1) and its take (45) are the master's buttons 37 and 81.
  clock.Advance(100);
  panel.DeliverMessage(testing::PressMessage(1));
  EXPECT_EQ(m_master->RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 2) << "preset on the master";
  clock.Advance(100);
  panel.DeliverMessage(testing::PressMessage(45));
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst1Device);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
  EXPECT_TRUE(OfCode(kPanelOutput).empty()) << "the master drew the expansion";
}

TEST_F(Lx4746StackTest, AnExpansionWithoutItsMasterDropsThePressAndShowsDarkLamps) {
  CLx4746 panel;
  ASSERT_TRUE(panel.Initialize(ClientParams()));
  m_session.Take();
  panel.DeliverMessage(testing::PressMessage(1));
  EXPECT_TRUE(m_distributor->takes.empty());
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kNotification), S_OK);
  const auto lamps = LampMessages();
  ASSERT_EQ(lamps.size(), 1u);
  ASSERT_EQ(lamps[0].payload.size(), 3u + 46u);
  for (std::size_t i = 3; i < lamps[0].payload.size(); ++i) EXPECT_EQ(lamps[0].payload[i], 0) << "lamp " << i - 3;

  // A master that goes away after registering leaves the expansion without one, not dangling.
  m_host.running[kMasterId] = m_master;
  panel.PostPanelMessage(PanelUpdate::kNotification);
  m_host.running.erase(kMasterId);
  m_master.reset();
  panel.DeliverMessage(testing::PressMessage(1));
  EXPECT_TRUE(m_distributor->takes.empty());
}

TEST_F(Lx4746Test, A4748ClientRegistersItsTwentySevenButtonsWithItsServerAndHandsItsPressesOn) {
  LxPanelStartParams serverParams = StartParams("PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\n"
                                                "PAGE_NAME\t1\tMAIN\n" + Button("SOURCE", 0, "1\t0\t0\t0"),
                                                "LX4749");
  serverParams.panelId = kMasterId;
  testing::RecordingSession serverSession;
  serverParams.session = &serverSession;
  auto server = std::make_shared<CLx4749>();
  ASSERT_TRUE(server->Initialize(serverParams));
  const std::string client = "PANEL_BEHAVIOR_MODEL\tPANEL_CLIENT_MODE\nLX4748_SUBPANEL\t40\n" + Page();
  m_host.configs[kPanelId] = Write("client.cfg", "DEVICE_TYPE\tLX4748\n" + client);

  CLx4748 panel;
  ASSERT_TRUE(panel.Initialize(StartParams(client, "LX4748")));
  EXPECT_EQ(panel.BehaviourModel(), kBehaviour4748Client);
  EXPECT_EQ(panel.State(), CLabelGraphicModel::kClientState);
  EXPECT_TRUE(OfCode(kIllumination).empty());
  EXPECT_TRUE(OfCode(kPanelOutput).empty());

  m_host.running[kMasterId] = server;
  panel.PostPanelMessage(PanelUpdate::kNotification);
  const ExpansionRegistry expansions = server->Expansions();
  ASSERT_EQ(expansions.count(kPanelId), 1u);
  EXPECT_EQ(expansions.at(kPanelId).endButton - expansions.at(kPanelId).firstButton, 27);
  panel.PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_EQ(server->Expansions().size(), 1u) << "registered once";
  EXPECT_TRUE(OfCode(kPanelOutput).empty());
}

// A client's master draws it: a download or forced update neither stops it nor has it send lamps,
// labels or its display of its own.
TEST_F(Lx4746Test, ADownloadOrForcedUpdateToAClientSendsNothingAndFreezesNothing) {
  struct Model {
    const char* deviceType;
    std::unique_ptr<CLabelGraphicModel> (*make)();
    const char* client;
  } const kModels[] = {
      {"LX4746", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4746); },
       "PANEL_BEHAVIOR_MODEL\tSTACKING_EXPANSION_MODE\nLX4742_MASTER_PANEL\t40\n"},
      {"LX4748", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4748); },
       "PANEL_BEHAVIOR_MODEL\tPANEL_CLIENT_MODE\nLX4748_SUBPANEL\t40\n"},
  };
  for (const Model& model : kModels) {
    SCOPED_TRACE(model.deviceType);
    std::unique_ptr<CLabelGraphicModel> panel = model.make();
    ASSERT_TRUE(panel->Initialize(StartParams(Page() + kXYMode + model.client, model.deviceType)));
    ASSERT_TRUE(panel->IsClient());
    m_session.Take();
    EXPECT_EQ(panel->PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
    EXPECT_FALSE(panel->IsDownloading());
    EXPECT_EQ(panel->PostPanelMessage(PanelUpdate::kForced), S_OK);
    EXPECT_TRUE(OfCode(kPanelOutput).empty());
  }
}

TEST_F(Lx4746Test, A4748WithoutAServerTakesASourceAtOnceInItsClientState) {
  CLx4748 panel;
  ASSERT_TRUE(panel.Initialize(StartParams("PANEL_BEHAVIOR_MODEL\tPANEL_CLIENT_MODE\n" + Page() + kXYMode, "LX4748")));
  EXPECT_FALSE(panel.IsClient());
  ASSERT_EQ(panel.State(), CLabelGraphicModel::kClientState);
  m_session.Take();
  panel.PressButton(-1);
  const auto lamps = LampMessages();
  for (const auto& message : lamps) {
    for (std::size_t i = 3; i < message.payload.size(); ++i) EXPECT_EQ(message.payload[i], 0) << "lamp " << i - 3;
  }
  panel.PressButton(1);  // dark, and still taken
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst1Device);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
  panel.PressButton(3);
  EXPECT_EQ(m_distributor->takes.size(), 1u) << "nothing else acts in the client state";
}

// The label groups of message 289 each model sends: their count, sizes and the length words its
// panel reads, the last button's label in the last record of the last group.
TEST_F(Lx4746Test, EachModelSendsItsLabelsInTheGroupsItsPanelReads) {
  struct Geometry {
    const char* deviceType;
    std::unique_ptr<CLabelGraphicModel> (*make)();
    std::size_t groups;
    std::size_t size;
    std::uint16_t length;
    std::size_t lastSize;
    std::uint16_t lastLength;
    std::int32_t lastButton;
    std::size_t lastRecord;  // its record in the last group
    std::size_t displaySize;  // block 4, the text display's (0: none)
    const char* displayShows;  // on it, the XY destination's page (the 4748's shows its MD entry: none here)
  };
  const Geometry kModels[] = {
      {"LX4746", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4746); }, 6, 248, 234, 40, 26, 45, 0, 0, ""},
      {"LX4747", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4747); }, 4, 222, 208, 222, 208, 31, 7, 112, "DST01"},
      {"LX4748", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4748); }, 3, 248, 229, 248, 229, 26, 8, 35, ""},
  };
  for (const Geometry& model : kModels) {
    SCOPED_TRACE(model.deviceType);
    std::unique_ptr<CLabelGraphicModel> panel = model.make();
    const std::string page = "PAGE_NAME\t1\tMAIN\n" + Button("SOURCE", 0, "1\t0\t0\t2") +
                             Button("TAKE", model.lastButton, "0\t0\t0\t0\tGO\tNOW\tEND");
    ASSERT_TRUE(panel->Initialize(StartParams(page + kXYMode, model.deviceType)));
    std::vector<std::vector<std::uint8_t>> groups;
    std::vector<std::vector<std::uint8_t>> displays;
    for (const auto& message : OfCode(kPanelOutput)) {
      const std::vector<std::uint8_t>& p = message.payload;
      if (p.size() <= 2 || p[0] != 1 || p[1] != 1) continue;
      (model.displaySize != 0 && p[2] == 4 ? displays : groups).push_back(p);
    }
    if (model.displaySize != 0) {
      ASSERT_FALSE(displays.empty()) << "the text display";
      EXPECT_EQ(displays.back().size(), model.displaySize);
      const std::string text(displays.back().begin(), displays.back().end());
      if (*model.displayShows) EXPECT_NE(text.find(model.displayShows), std::string::npos) << "on the display";
    }
    ASSERT_EQ(groups.size(), model.groups) << "one message per group";
    for (std::size_t group = 0; group < groups.size(); ++group) {
      const std::vector<std::uint8_t>& payload = groups[group];
      const bool last = group + 1 == groups.size();
      EXPECT_EQ(payload[2], group);
      EXPECT_EQ(payload.size(), last ? model.lastSize : model.size) << "group " << group;
      EXPECT_EQ(payload[3] << 8 | payload[4], last ? model.lastLength : model.length) << "group " << group;
    }
    // SRC01's name on button 0 (a device button without labels of its own), line 1 alone.
    const std::vector<std::uint8_t>& first = groups.front();
    EXPECT_EQ(std::string(first.begin() + 5, first.begin() + 8), std::string("\0\0\1", 3));
    EXPECT_EQ(std::string(first.begin() + 16, first.begin() + 24), " SRC01  ");
    // The last button's record closes the last group; only zero bytes follow it.
    const std::vector<std::uint8_t>& lastGroup = groups.back();
    const std::size_t record = 5 + model.lastRecord * 27;
    EXPECT_EQ(std::string(lastGroup.begin() + record, lastGroup.begin() + record + 27),
              std::string("\0\0\3", 3) + "   GO     NOW     END   ");
    EXPECT_TRUE(std::all_of(lastGroup.begin() + record + 27, lastGroup.end(), [](std::uint8_t b) { return b == 0; }));
    m_session.Take();
  }
}

// A 4748 on its own in its stand-alone mode: group 0 (buttons 0 to 8) and group 1 (9 to 17), each
// with its sources, destination, take and lock keys; the DEMO salvo at 7.
class Lx4748StandaloneTest : public Lx4746Test {
 protected:
  static std::string Groups() {
    return "PANEL_BEHAVIOR_MODEL\tPANEL_STANDALONE_MODE\nPAGE_NAME\t1\tMAIN\n" + Button("SOURCE", 0, "1\t0\t0\t2") +
           Button("SOURCE", 1, "2\t0\t0\t2") + Button("DESTINATION", 2, "33\t0\t0\t4") + Button("TAKE", 3) +
           Button("DEST_LOCK", 4) + Button("DEST_PROTECT", 5) + Button("QUICK_SOURCE", 6, "1\t0\t0\t2") +
           Button("SALVO", 7, "1\t0\t0\t8") + Button("DESTINATION", 9, "34\t0\t0\t4") +
           Button("SOURCE", 10, "2\t0\t0\t2") + Button("TAKE", 11) + Button("DEST_LOCK", 12);
  }
  std::uint8_t LampOf(const std::vector<testing::RecordingSession::Sent>& lamps, int button) {
    return lamps.back().payload[3 + static_cast<std::size_t>(button)];
  }
  // The characters of the last text display block sent (1, 1, 4, 24, 6 attribute bytes, 24
  // characters); empty when none went.
  std::string LastDisplayText() {
    std::string text;
    for (const auto& message : OfCode(kPanelOutput)) {
      const std::vector<std::uint8_t>& p = message.payload;
      if (p.size() > 4 && p[0] == 1 && p[1] == 1 && p[2] == 4) {
        EXPECT_EQ(p.size(), 35u);
        EXPECT_EQ(p[3] << 8 | p[4], 24);
        text.assign(p.begin() + 11, p.end());
      }
    }
    return text;
  }
  CLx4748 m_panel;
};

TEST_F(Lx4748StandaloneTest, EachGroupPresetsTakesAndLocksTheDestinationOfItsOwnSlot) {
  ASSERT_TRUE(m_panel.Initialize(StartParams(Groups(), "LX4748")));
  EXPECT_EQ(m_panel.BehaviourModel(), 481);
  ASSERT_EQ(m_panel.State(), CLabelGraphicModel::kStandaloneState);
  EXPECT_EQ(m_panel.SavedState(), CLabelGraphicModel::kStandaloneState);

  // No destination in slot 0 yet: a source presets nothing and TAKE is dark.
  m_panel.PressButton(0);
  EXPECT_EQ(m_panel.LastSource(), 0);
  EXPECT_EQ(LampOf(LampMessages(), 3), 0) << "nothing to take";
  m_panel.PressButton(3);
  EXPECT_TRUE(m_distributor->takes.empty());

  m_panel.PressButton(2);  // DST01 into slot 0
  m_panel.PressButton(9);  // DST02 into slot 1
  EXPECT_EQ(LastDisplayText(), "DST01   DST02   NO DEST ") << "the groups' destinations on the display";
  const CMultiDstRoute& md = m_panel.RouteBuilder()->MDRoute();
  ASSERT_NE(md.FindEntryAtSlot(0), nullptr);
  EXPECT_EQ(md.FindEntryAtSlot(0)->DestinationDevice(), kDst1Device);
  ASSERT_NE(md.FindEntryAtSlot(1), nullptr);
  EXPECT_EQ(md.FindEntryAtSlot(1)->DestinationDevice(), 34);

  m_panel.PressButton(1);  // SRC02 preset on DST01
  EXPECT_EQ(m_panel.LastSource(), 2);
  auto lamps = LampMessages();
  ASSERT_FALSE(lamps.empty());
  EXPECT_EQ(lamps.back().payload.size(), 3u + 27u);
  EXPECT_EQ(LampOf(lamps, 1), 0x26) << "the group's preset source";
  EXPECT_EQ(LampOf(lamps, 2), 0x21) << "the group's destination, high amber";
  EXPECT_EQ(LampOf(lamps, 3), 0x10) << "something to take";
  EXPECT_EQ(LampOf(lamps, 11), 0) << "group 1 has nothing to take";
  m_panel.PressButton(10);  // SRC02 preset on DST02 too: group 0's entry stays selected
  m_panel.PressButton(3);
  ASSERT_EQ(m_distributor->takes.size(), 1u) << "group 0's take is its destination's alone";
  EXPECT_EQ(m_distributor->takes[0].destination, kDst1Device);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
  m_panel.PressButton(11);
  ASSERT_EQ(m_distributor->takes.size(), 2u);
  EXPECT_EQ(m_distributor->takes[1].destination, 34);

  // The lock key of group 0 locks DST01 only, though DST02's entry is selected as well.
  m_panel.PressButton(4);
  ASSERT_EQ(m_distributor->lockProtects.size(), 1u);
  for (const LxLPRSetData& request : m_distributor->lockProtects[0]) EXPECT_EQ(request.lDevID, kDst1Device);
  EXPECT_TRUE(md.FindEntryAtSlot(1)->IsSelected()) << "the other group's selection is kept";
  EXPECT_EQ(std::string(m_panel.Label(4)->Line(0)), "  Dest  ");
  EXPECT_EQ(std::string(m_panel.Label(4)->Line(2)), "  Lock  ");

  // A quick source presets and takes its group at once.
  m_panel.PressButton(6);
  ASSERT_EQ(m_distributor->takes.size(), 3u);
  EXPECT_EQ(m_distributor->takes[2].destination, kDst1Device);
  EXPECT_EQ(m_distributor->takes[2].entries[0].lSrcDevID, 1);
}

// DEFAULT_DESTS_IDS gives the groups their destinations at start (-1 none).
TEST_F(Lx4748StandaloneTest, DefaultDestinationsFillTheGroupsAtStart) {
  ASSERT_TRUE(m_panel.Initialize(StartParams(Groups() + "DEFAULT_DESTS_IDS\t34\t-1\t35\n", "LX4748")));
  const CMultiDstRoute& md = m_panel.RouteBuilder()->MDRoute();
  ASSERT_NE(md.FindEntryAtSlot(0), nullptr);
  EXPECT_EQ(md.FindEntryAtSlot(0)->DestinationDevice(), 34);
  EXPECT_EQ(md.FindEntryAtSlot(1), nullptr);
  ASSERT_NE(md.FindEntryAtSlot(2), nullptr);
  EXPECT_EQ(md.FindEntryAtSlot(2)->DestinationDevice(), 35);
  m_panel.PostPanelMessage(PanelUpdate::kForced);
  EXPECT_EQ(LastDisplayText(), "DST02   NO DEST DST03   ");
  m_panel.PressButton(1);  // SRC02 preset on group 0's DST02
  m_panel.PressButton(3);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, 34);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
}

TEST_F(Lx4748StandaloneTest, ASalvoArmedInTheStandaloneModeLightsOnlySalvoAndTakeAndReturnsThere) {
  ASSERT_TRUE(m_panel.Initialize(StartParams(Groups(), "LX4748")));
  m_panel.PressButton(7);
  ASSERT_EQ(m_panel.State(), CLabelGraphicModel::kStandaloneSalvoState);
  EXPECT_EQ(m_panel.ArmedSalvoButton(), 7);
  const auto lamps = LampMessages();
  ASSERT_FALSE(lamps.empty());
  for (int button = 0; button < 27; ++button) {
    const std::uint8_t expected = button == 7 ? 0x25 : (button == 3 || button == 11) ? 0x10 : 0;  // red, armed
    EXPECT_EQ(LampOf(lamps, button), expected) << "button " << button;
  }
  m_panel.PressButton(2);
  EXPECT_EQ(m_panel.State(), CLabelGraphicModel::kStandaloneSalvoState) << "a destination is dark here";
  m_panel.PressButton(3);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  EXPECT_EQ(m_panel.State(), CLabelGraphicModel::kStandaloneState);
  EXPECT_EQ(m_panel.SavedState(), CLabelGraphicModel::kStandaloneSalvoState);

  m_panel.PressButton(7);
  m_panel.PressButton(7);  // the same salvo key again leaves it unrun
  EXPECT_EQ(m_panel.State(), CLabelGraphicModel::kStandaloneState);
  EXPECT_EQ(m_distributor->salvos.size(), 1u);
}

}  // namespace
}  // namespace lx::panel

namespace lx::panel {
namespace {

// A button's three label lines, each without its padding, joined by '/'.
std::string Lines(const CLabelGraphicModel& panel, std::int32_t button) {
  std::string text;
  for (int line = 0; line < 3; ++line) {
    std::string part(panel.Label(button)->Line(line));
    part.erase(0, part.find_first_not_of(' '));
    part.erase(part.find_last_not_of(' ') + 1);
    text += (line ? "/" : "") + part;
  }
  return text;
}

// The set-up menu of each model on its own labels and lamps: the main page's keys and nothing
// else, a dark key inert, the versions before the panel answered, the colour page with its
// model's DARKER key lit only while the level can move, the panel-ID keypad, and EXIT back to the
// state the menu was entered from with the configured labels.
TEST_F(Lx4746Test, EachModelDrawsItsSetupMenuPagesOnItsLabelsAndLamps) {
  struct Model {
    const char* deviceType;
    std::unique_ptr<CLabelGraphicModel> (*make)();
    std::int32_t darkerKey;
  };
  const Model kModels[] = {
      {"LX4746", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4746); }, 39},
      {"LX4747", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4747); }, 25},
      {"LX4748", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4748); }, 17},
  };
  constexpr std::int32_t kMenuKey = 20;
  for (const Model& model : kModels) {
    SCOPED_TRACE(model.deviceType);
    std::string page = "PAGE_NAME\t1\tMAIN\nUSER_PROGRAM\tTRUE\n" + Button("SOURCE", 0, "1\t0\t0\t2") +
                       Button("MENU", kMenuKey, "0\t0\t0\t0\tSET\tUP\tMENU");
    for (std::int32_t key = 1; key <= 17; ++key) page += Button("USERDEFINED", key);
    if (model.darkerKey > 17) page += Button("USERDEFINED", model.darkerKey);
    std::unique_ptr<CLabelGraphicModel> panel = model.make();
    ASSERT_TRUE(panel->Initialize(StartParams(page + kXYMode, model.deviceType)));
    const std::int32_t before = panel->State();
    const auto lamp = [&](std::int32_t button) { return panel->Buttons().GetButton(button)->lamp; };

    panel->PressButton(kMenuKey);
    ASSERT_EQ(panel->State(), S::kMenu);
    const std::pair<std::int32_t, const char*> kMainKeys[] = {
        {0, "SOFTWARE//VERSIONS"}, {1, "/USER/"}, {2, "/PANEL/"}, {3, "LCD//CONTROL"}, {16, "/EXIT/"}};
    for (const auto& [button, text] : kMainKeys) {
      EXPECT_EQ(Lines(*panel, button), text) << "key " << button;
      EXPECT_EQ(lamp(button), 0x12) << "key " << button;
    }
    for (std::int32_t button : {4, 5, 15, kMenuKey}) {
      EXPECT_EQ(lamp(button), 0) << "key " << button;
      EXPECT_EQ(Lines(*panel, button), "//") << "key " << button;
    }
    panel->PressButton(4);
    EXPECT_EQ(panel->MenuPageShown(), S::kMainMenu) << "a dark key does nothing";

    panel->PressButton(0);
    EXPECT_EQ(Lines(*panel, 0), "BOOT/SV0000-/000000") << "no version reply yet";
    EXPECT_EQ(Lines(*panel, 1), "APP/SV0000-/000000");
    EXPECT_EQ(Lines(*panel, 2).substr(0, 7), "SERVER/");
    panel->PressButton(16);
    panel->PressButton(2);
    EXPECT_EQ(Lines(*panel, 0).substr(0, 9), "Panel ID/");
    EXPECT_EQ(lamp(0), 0x22) << "the ID may change";
    EXPECT_EQ(Lines(*panel, 4).substr(0, 9), "CFG FILE/");
    panel->PressButton(0);
    ASSERT_EQ(panel->MenuPageShown(), S::kPanelIdPage);
    for (std::int32_t key : {2, 3, 4}) panel->PressButton(key);  // 1, 2, 3
    EXPECT_EQ(Lines(*panel, 0), "Panel ID//_____123");
    EXPECT_EQ(Lines(*panel, 1), "/0/");
    EXPECT_EQ(Lines(*panel, 10), "/9/");
    EXPECT_EQ(Lines(*panel, 14), "/CANCEL/");
    EXPECT_EQ(lamp(16), 0) << "no EXIT while typing";
    panel->PressButton(14);
    panel->PressButton(16);

    panel->PressButton(3);
    ASSERT_EQ(panel->MenuPageShown(), S::kColoursPage);
    EXPECT_EQ(Lines(*panel, 0), "LCD HI/GREEN/HIGH");
    EXPECT_EQ(Lines(*panel, 13), "LCD LO/GREY/LOW");
    EXPECT_EQ(lamp(2), 0x21) << "each level lit as it governs";
    EXPECT_EQ(Lines(*panel, 15), "/EXIT/");
    EXPECT_EQ(lamp(16), 0);
    panel->PressButton(0);  // HI green, HIGH above its LOW partner: only darker
    EXPECT_EQ(panel->Label(0)->marker2, 1);
    EXPECT_EQ(Lines(*panel, 15), "/SAVE/");
    EXPECT_EQ(Lines(*panel, model.darkerKey), "MAKE/COLOR/DARKER");
    EXPECT_EQ(lamp(16), 0) << "already the brightest";
    EXPECT_EQ(lamp(model.darkerKey), 0x11);
    panel->PressButton(16);
    EXPECT_EQ(panel->Colours()[0], 1) << "a dark BRIGHTER does nothing";
    panel->PressButton(model.darkerKey);
    EXPECT_EQ(panel->Colours()[0], 2);
    EXPECT_EQ(Lines(*panel, 0), "LCD HI/GREEN/MEDIUM");
    EXPECT_EQ(lamp(model.darkerKey), 0) << "MEDIUM is as dark as a HI level goes";
    EXPECT_EQ(lamp(16), 0x21);
    panel->PressButton(14);  // CANCEL puts the stored level back
    EXPECT_EQ(panel->Colours()[0], 1);

    panel->PressButton(16);
    EXPECT_EQ(panel->State(), before) << "EXIT leaves the menu";
    EXPECT_EQ(Lines(*panel, kMenuKey), "SET/UP/MENU") << "the configured labels again";
    EXPECT_EQ(Lines(*panel, 3), "//");
    m_session.Take();
  }
}

}  // namespace
}  // namespace lx::panel

namespace lx::panel {
namespace {

// The last 4x21 screen the 4747 sent (block 4: 1, 1, 4, 84, 21 attribute bytes, the characters).
std::string LastScreen(const std::vector<testing::RecordingSession::Sent>& sent) {
  std::string screen;
  for (const auto& message : sent) {
    const std::vector<std::uint8_t>& p = message.payload;
    if (message.code == kPanelOutput && p.size() >= 110 && p[0] == 1 && p[1] == 1 && p[2] == 4) {
      screen.assign(p.begin() + 26, p.begin() + 110);
    }
  }
  return screen;
}

// The 4747's XY screen keys on DST01 (three levels): with THREE_LEVEL_MAP the screen shows the
// mapped levels, page-down turns to the level list without moving and page-up returns; without a
// map the level list fits one page and neither key is lit or moves it.
TEST_F(Lx4746Test, The4747XYScreenPagesFromItsThreeLevelMapToTheLevelList) {
  const std::string page = "PAGE_NAME\t1\tMAIN\n" + Button("VFD_PAGE_UP", 5) + Button("VFD_PAGE_DOWN", 6);
  for (const bool mapped : {true, false}) {
    SCOPED_TRACE(mapped ? "mapped" : "no map");
    CLx4747 panel;
    ASSERT_TRUE(panel.Initialize(StartParams(page + kXYMode + (mapped ? "THREE_LEVEL_MAP\t3\t0\t1\n" : ""), "LX4747")));
    EXPECT_EQ(panel.ThreeLevelMapInUse(), mapped);
    EXPECT_EQ(panel.ShowsLevelList(), !mapped);
    const auto lamp = [&](std::int32_t button) { return panel.Buttons().GetButton(button)->lamp; };
    std::string screen = LastScreen(m_session.Take());
    ASSERT_EQ(screen.size(), 84u);
    const std::string blankLine(21, ' ');
    EXPECT_EQ(screen.substr(42, 21) == blankLine, mapped) << "the map leaves its second level out";
    if (!mapped) {
      EXPECT_EQ(lamp(5), 0);
      EXPECT_EQ(lamp(6), 0) << "three levels fit the screen";
      panel.PressButton(5);
      panel.PressButton(6);
      EXPECT_EQ(panel.XYDisplayFirstSlot(), 0) << "a dark key moves nothing";
      continue;
    }
    EXPECT_EQ(lamp(5), 0);
    EXPECT_EQ(lamp(6), 0x11);
    panel.PressButton(6);
    EXPECT_TRUE(panel.ShowsLevelList());
    EXPECT_EQ(panel.XYDisplayFirstSlot(), 0) << "the first press only turns to the list";
    EXPECT_EQ(lamp(5), 0x11);
    EXPECT_EQ(lamp(6), 0);
    const std::string list = LastScreen(m_session.Take());
    EXPECT_NE(list.substr(42, 21), blankLine) << "the list's second level";
    panel.PressButton(5);
    EXPECT_FALSE(panel.ShowsLevelList());
    EXPECT_EQ(LastScreen(m_session.Take()), screen) << "the mapped levels again";
    EXPECT_EQ(lamp(5), 0);
  }
}

// In MD the display page keys of the models with a text display (the 4747's screen, the 4748's
// three lines) light 0x11 when the list holds more entries than a screen's four, and stay dark
// otherwise; the 4746 has no display to page and leaves them dark.
TEST_F(Lx4746Test, TheMDDisplayPageKeysLightOnlyWhenTheListPassesFourEntries) {
  constexpr std::int32_t kUp = 5, kDown = 6;
  const std::string page = "PAGE_NAME\t1\tMAIN\n" + Button("VFD_PAGE_UP", kUp) + Button("VFD_PAGE_DOWN", kDown);
  const std::pair<std::string, std::uint8_t> kLampPastFour[] = {{"LX4746", 0x00}, {"LX4747", 0x11}, {"LX4748", 0x11}};
  for (const auto& [deviceType, lampPastFour] : kLampPastFour) {
    for (const auto& [limit, lamp] : {std::pair<int, std::uint8_t>{4, 0x00}, std::pair{5, lampPastFour}}) {
      SCOPED_TRACE(deviceType + " MULTI_DEST_LIMIT " + std::to_string(limit));
      std::unique_ptr<CLabelGraphicModel> panel = MakeLabelPanel(deviceType);
      ASSERT_TRUE(panel->Initialize(StartParams(page + "MULTI_DEST_LIMIT\t" + std::to_string(limit) + "\n", deviceType)));
      ASSERT_EQ(panel->State(), S::kMD);
      EXPECT_EQ(panel->Buttons().GetButton(kUp)->lamp, lamp);
      EXPECT_EQ(panel->Buttons().GetButton(kDown)->lamp, lamp);
    }
  }
}

// The 4747's information page pages its screen by four lines with the display page keys: each
// key lit only while its page holds lines (page-down while lines follow the page shown, page-up
// from the second page on), a dark key moving nothing, and the screen showing the lines from the
// page's first.
TEST_F(Lx4746Test, The4747InformationPagePagesByFourLinesOnlyWhileLinesAreThere) {
  constexpr std::int32_t kInfo = 9, kUp = 10, kDown = 11;
  const std::string page = "PAGE_NAME\t1\tMAIN\n" + Button("SOURCE", 0, "1\t0\t0\t2") + Button("INFO", kInfo) +
                           Button("VFD_PAGE_UP", kUp) + Button("VFD_PAGE_DOWN", kDown);
  const InfoPaging kCases[] = {
      {0, {kDown, kUp}, {0, 0}},
      {5, {kDown, kDown, kUp, kUp}, {4, 4, 0, 0}},
      {9, {kDown, kDown, kDown, kUp}, {4, 8, 8, 4}},
  };
  for (const InfoPaging& test : kCases) {
    SCOPED_TRACE(std::to_string(test.messages) + " messages");
    CLx4747 panel;
    ASSERT_TRUE(panel.Initialize(StartParams(page + kXYMode, "LX4747")));
    std::string screen;
    // The screen's four lines: the notes from the page's first line on.
    const auto shows = [&](std::int32_t first) {
      const std::string sent = LastScreen(m_session.Take());
      if (!sent.empty()) screen = sent;
      ASSERT_EQ(screen.size(), 84u);
      for (std::int32_t line = 0; line < 4; ++line) {
        const std::int32_t note = first + line;
        const std::string expected = note < test.messages ? "NOTE " + std::to_string(note) : "";
        EXPECT_EQ(screen.substr(static_cast<std::size_t>(line) * 21, expected.size() + 1), expected + " ") << "line " << line;
      }
    };
    ExpectInfoPaging(panel, test, {kInfo, kDown, kUp, 4}, shows);
  }
}

}  // namespace
}  // namespace lx::panel

namespace lx::panel {
namespace {

// Navigate keys on page 1: 5 leads to page 2, whose own navigate keys lead on to page 3 (DST01's
// button), back to page 2 and to the home page; 6 leads to no page, 7 to page 4 (SRC02 alone).
// With DST01 the XY destination the 4747 and 4748 show 5 high, found behind page 2; the 4746
// looks at page 2 alone and finds nothing there. A ring of pages ends the search.
TEST_F(Lx4746Test, ANavigateKeyShowsHighWhenItsPagesLeadToTheCurrentDestination) {
  struct Model {
    const char* deviceType;
    std::unique_ptr<CLabelGraphicModel> (*make)();
    bool followsPages;
  };
  const Model kModels[] = {
      {"LX4746", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4746); }, false},
      {"LX4747", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4747); }, true},
      {"LX4748", [] { return std::unique_ptr<CLabelGraphicModel>(new CLx4748); }, true},
  };
  const std::string pages = "PAGE_NAME\t1\tMAIN\n" + Button("NAVIGATE", 5, "2\t0\t0\t2") +
                            Button("NAVIGATE", 6, "9\t0\t0\t2") + Button("NAVIGATE", 7, "4\t0\t0\t2") +
                            "PAGE_NAME\t2\tRING\n" + Button("NAVIGATE", 0, "2\t0\t0\t2") +
                            Button("GLOBAL_NAVIGATE", 1, "1\t0\t0\t2") + Button("NAVIGATE", 2, "3\t0\t0\t2") +
                            "PAGE_NAME\t3\tDEEP\n" + Button("DESTINATION", 0, "33\t0\t0\t2") +
                            "PAGE_NAME\t4\tOTHER\n" + Button("SOURCE", 0, "2\t0\t0\t2");
  for (const Model& model : kModels) {
    SCOPED_TRACE(model.deviceType);
    std::unique_ptr<CLabelGraphicModel> panel = model.make();
    ASSERT_TRUE(panel->Initialize(StartParams(pages + kXYMode, model.deviceType)));
    const auto lamp = [&](std::int32_t button) { return panel->Buttons().GetButton(button)->lamp; };
    const std::uint8_t low = lamp(6);
    ASSERT_NE(low, 0);
    EXPECT_EQ(lamp(5), model.followsPages ? low + 0x10 : low) << "DST01 is behind page 2";
    EXPECT_EQ(lamp(7), low) << "page 4 holds no button of DST01 or its source";
  }
}

}  // namespace
}  // namespace lx::panel

namespace lx::panel {
namespace {

// The 4746's screen on buttons 0-4 and 23-27: PANEL_DISPLAY_MODEL chooses the mode (an unknown
// value keeps the previous one); in the display-and-buttons mode page 1 of the XY and MD states
// shows the screen model there, with the column headings, the status marks, lamp 0x23 and layout
// 3 (also where only the middle line holds text), and the information page as plain text;
// another page, or the other mode after the toggle key, shows the buttons' own faces.
TEST_F(Lx4746Test, The4746ShowsItsScreenOnTwoRowsOfButtonsInDisplayAndButtonsMode) {
  constexpr std::int32_t kPreset = 5, kMode = 7, kToggle = 8, kInfo = 9, kNavigate = 10, kBack = 21;
  const std::string page = "PAGE_NAME\t1\tMAIN\n" + Button("SOURCE", 0, "1\t0\t0\t2") +
                           Button("SOURCE", kPreset, "2\t0\t0\t2") + Button("TAKE", 6) + Button("XY_MD_MODE", kMode) +
                           Button("TOGGLE_DISPLAY", kToggle) + Button("INFO", kInfo) + Button("NAVIGATE", kNavigate, "2\t0\t0\t0") +
                           "PAGE_NAME\t2\tMORE\n" + Button("SOURCE", 0, "1\t0\t0\t2") + Button("BACK", kBack);
  const std::int32_t kScreenButtons[] = {0, 1, 2, 3, 4, 23, 24, 25, 26, 27};
  struct Mode {
    const char* lines;
    bool onButtons;
  };
  const Mode kModes[] = {
      {"", false},
      {"PANEL_DISPLAY_MODEL\tDISPLAY_AND_BUTTONS_MODE\n", true},
      {"PANEL_DISPLAY_MODEL\tDISPLAY_AND_BUTTONS_MODE\nPANEL_DISPLAY_MODEL\tALL_BUTTONS_MODE\n", false},
      {"PANEL_DISPLAY_MODEL\tDISPLAY_AND_BUTTONS_MODE\nPANEL_DISPLAY_MODEL\tSOME_MODE\n", true},
  };
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.lines);
    CLx4746 panel;
    ASSERT_TRUE(panel.Initialize(StartParams(page + kXYMode + mode.lines, "LX4746")));
    panel.PressButton(kPreset);
    const auto lamp = [&](std::int32_t button) { return panel.Buttons().GetButton(button)->lamp; };
    const auto expectScreenShown = [&](bool shown) {
      EXPECT_EQ(panel.ScreenShownOnButtons(), shown);
      for (std::int32_t button : kScreenButtons) {
        EXPECT_EQ(lamp(button) == CLx4746::kScreenAreaLamp, shown) << "button " << button;
      }
      EXPECT_EQ(Lines(panel, 1).rfind("PRESET/", 0) == 0, shown) << Lines(panel, 1);
    };
    expectScreenShown(mode.onButtons);
    if (!mode.onButtons) {
      EXPECT_EQ(Lines(panel, 0), "/SRC01/") << "the source button's own face";
      continue;
    }
    // The XY page: the destination's route on the screen's first five lines, cell by cell.
    EXPECT_EQ(Lines(panel, 0), "/X - Y/Dest");
    EXPECT_EQ(Lines(panel, 1), "PRESET/SRC02/SRC02");
    EXPECT_EQ(Lines(panel, 3), "LVL/DST/DST01/DST01");
    EXPECT_EQ(Lines(panel, 23), "DST01//");
    EXPECT_EQ(Lines(panel, 4), "_S_I_L_B/*   L/*   L") << "line marks and lock letters under S and L";
    EXPECT_EQ(Lines(panel, 27), "*   L//");
    for (std::int32_t button : kScreenButtons) {
      EXPECT_EQ(panel.Label(button)->marker1, button >= 1 && button <= 4 ? 1 : 0) << "button " << button;
    }

    panel.PressButton(kToggle);
    expectScreenShown(false);
    EXPECT_EQ(Lines(panel, 0), "/SRC01/");
    panel.PressButton(kToggle);
    expectScreenShown(true);

    panel.PressButton(kNavigate);
    ASSERT_EQ(panel.Page(), 2);
    expectScreenShown(false);
    panel.PressButton(kBack);
    ASSERT_EQ(panel.Page(), 1);
    expectScreenShown(true);

    // The information page goes there as five columns of text, without headings or marks
    // (nothing to tell here: the rows are blank, not the buttons' faces).
    panel.PressButton(kInfo);
    ASSERT_EQ(panel.State(), S::kInfo);
    EXPECT_TRUE(panel.ScreenShownOnButtons());
    for (std::int32_t button : kScreenButtons) {
      EXPECT_EQ(Lines(panel, button), "//") << "button " << button;
      EXPECT_EQ(panel.Label(button)->marker1, 0) << "button " << button;
      EXPECT_EQ(lamp(button), CLx4746::kScreenAreaLamp) << "button " << button;
    }
    panel.PressButton(kInfo);
    ASSERT_EQ(panel.State(), S::kXY);

    panel.PressButton(kMode);
    ASSERT_EQ(panel.State(), S::kMD);
    expectScreenShown(true);
    EXPECT_EQ(Lines(panel, 0), "/MultiDes/");
    EXPECT_EQ(panel.LayoutCode(0), 3) << "the middle line alone keeps the three-line layout";
    panel.PressButton(kToggle);
    EXPECT_EQ(Lines(panel, 0), "/SRC01/");
    EXPECT_EQ(panel.LayoutCode(0), 1) << "its own face, its own layout";
  }
}

// The 4746's page keys move either the selection buttons (by their count) or its screen's lists
// (by the screen's five lines), as PAGE_VFD_ONLY sets and the paging-divider key flips; the
// divider key shows which, high on the routing pages. The multi-destination list wraps at its
// limit; a page key whose page does not exist is dark and moves nothing.
TEST_F(Lx4746Test, The4746PageKeysPageItsSelectionButtonsOrItsScreenAsThePagingDividerChooses) {
  constexpr std::int32_t kMode = 4, kDown = 10, kUp = 11, kDivider = 12;
  const std::string page = "PAGE_NAME\t1\tMAIN\n" + Button("SELECTION", 0, "0\t0\t0\t2") +
                           Button("SELECTION", 1, "1\t0\t0\t2") + Button("XY_MD_MODE", kMode) +
                           Button("PAGE_DOWN", kDown) + Button("PAGE_UP", kUp) +
                           Button("VFD_SEL_PAGING_DIVIDER", kDivider) + "MULTI_DEST_LIMIT\t8\n";
  struct Step {
    std::int32_t key;
    std::int32_t buttonsStart;  // the first MD slot the selection buttons show
    std::int32_t screenStart;   // the first MD slot the screen shows
  };
  struct Case {
    const char* lines;
    bool screenPaged;
    std::vector<Step> steps;
  };
  const Case kCases[] = {
      {"", false, {{kDown, 2, 0}, {kDown, 4, 0}, {kDown, 6, 0}, {kDown, 6, 0}, {kUp, 4, 0}, {kUp, 2, 0}, {kUp, 0, 0}, {kUp, 0, 0}}},
      {"PAGE_VFD_ONLY\tFALSE\n", false, {{kDown, 2, 0}, {kDivider, 2, 0}, {kDown, 2, 5}, {kDivider, 2, 5}, {kUp, 0, 5}}},
      {"PAGE_VFD_ONLY\tTRUE\n", true, {{kDown, 0, 5}, {kDown, 0, 0}, {kUp, 0, 3}, {kDown, 0, 0}, {kUp, 0, 3}, {kDivider, 0, 3}, {kDown, 2, 3}}},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.lines);
    CLx4746 panel;
    ASSERT_TRUE(panel.Initialize(StartParams(page + test.lines + kXYMode, "LX4746")));
    panel.PressButton(kMode);
    ASSERT_EQ(panel.State(), S::kMD);
    const auto dividerShows = [&](bool screen) {
      EXPECT_EQ(Lines(panel, kDivider), screen ? "Paging/LCD/DISPLAY" : "Paging/SELECT/BUTTONS");
      EXPECT_EQ(panel.Buttons().GetButton(kDivider)->lamp & 0xF0, 0x20) << "high";
    };
    dividerShows(test.screenPaged);
    bool screen = test.screenPaged;
    for (const Step& step : test.steps) {
      panel.PressButton(step.key);
      if (step.key == kDivider) screen = !screen;
      SCOPED_TRACE("after key " + std::to_string(step.key));
      EXPECT_EQ(panel.MDListStart(), step.buttonsStart);
      EXPECT_EQ(panel.VfdFirstEntry(), step.screenStart);
      dividerShows(screen);
      const bool upLit = screen || panel.MDListStart() >= 2;
      EXPECT_EQ(panel.Buttons().GetButton(kUp)->lamp != 0, upLit);
    }
  }
}

// The 4748's XY and MD operation (its default behaviour, also each spelling of it named, and after
// another behaviour named first): the page keys page its selection buttons by their count, in XY
// over DST01's three levels and in MD over the list's five entries without wrapping, each key lit
// only while its page exists; a dark key moves nothing.
TEST_F(Lx4746Test, The4748PagesItsSelectionButtonsByTheirCountInItsXYAndMDOperation) {
  constexpr std::int32_t kMode = 4, kDown = 10, kUp = 11;
  const std::string page = "PAGE_NAME\t1\tMAIN\n" + Button("SELECTION", 0, "0\t0\t0\t2") +
                           Button("SELECTION", 1, "1\t0\t0\t2") + Button("XY_MD_MODE", kMode) +
                           Button("PAGE_DOWN", kDown) + Button("PAGE_UP", kUp) + "MULTI_DEST_LIMIT\t5\n";
  const char* const kBehaviours[] = {
      "",
      "PANEL_BEHAVIOR_MODEL\tLCD_MIN_XYMD_MODE\n",
      "PANEL_BEHAVIOR_MODEL\tPANEL_LCD_MIN_XYMD_MODE\n",
      "PANEL_BEHAVIOR_MODEL\tPANEL_STANDALONE_MODE\nPANEL_BEHAVIOR_MODEL\tLCD_MIN_XYMD_MODE\n",
  };
  struct Step {
    std::int32_t key;
    std::int32_t start;  // the first level slot or MD entry the selection buttons show after it
  };
  const std::vector<Step> kXYSteps = {{kDown, 2}, {kDown, 2}, {kUp, 0}, {kUp, 0}};
  const std::vector<Step> kMDSteps = {{kDown, 2}, {kDown, 4}, {kDown, 4}, {kUp, 2}, {kUp, 0}, {kUp, 0}};
  for (const char* behaviour : kBehaviours) {
    SCOPED_TRACE(behaviour);
    CLx4748 panel;
    ASSERT_TRUE(panel.Initialize(StartParams(page + kXYMode + behaviour, "LX4748")));
    EXPECT_EQ(panel.BehaviourModel(), 482);
    ASSERT_EQ(panel.State(), S::kXY);
    for (const bool md : {false, true}) {
      SCOPED_TRACE(md ? "MD" : "XY");
      if (md) panel.PressButton(kMode);
      ASSERT_EQ(panel.State(), md ? S::kMD : S::kXY);
      const std::int32_t total = md ? 5 : 3;
      const auto start = [&] { return md ? panel.MDListStart() : panel.LevelListStart(); };
      for (const Step& step : md ? kMDSteps : kXYSteps) {
        EXPECT_EQ(panel.Buttons().GetButton(kDown)->lamp != 0, start() + 2 < total) << "at " << start();
        EXPECT_EQ(panel.Buttons().GetButton(kUp)->lamp != 0, start() >= 2) << "at " << start();
        panel.PressButton(step.key);
        EXPECT_EQ(start(), step.start) << "after key " << step.key;
      }
    }
  }
}

// The information page pages by the screen's five lines: page-down lit while lines follow the
// page shown, page-up from the second page on; a dark key moves nothing.
TEST_F(Lx4746Test, The4746InformationPagePagesByFiveLinesOnlyWhileLinesAreThere) {
  constexpr std::int32_t kInfo = 9, kDown = 10, kUp = 11;
  const std::string page = "PAGE_NAME\t1\tMAIN\n" + Button("SOURCE", 0, "1\t0\t0\t2") + Button("INFO", kInfo) +
                           Button("PAGE_DOWN", kDown) + Button("PAGE_UP", kUp);
  const InfoPaging kCases[] = {
      {0, {kDown, kUp}, {0, 0}},
      {7, {kDown, kDown, kUp, kUp}, {5, 5, 0, 0}},
      {11, {kDown, kDown, kDown, kUp}, {5, 10, 10, 5}},
  };
  for (const InfoPaging& test : kCases) {
    SCOPED_TRACE(std::to_string(test.messages) + " messages");
    CLx4746 panel;
    ASSERT_TRUE(panel.Initialize(StartParams(page + kXYMode, "LX4746")));
    ExpectInfoPaging(panel, test, {kInfo, kDown, kUp, 5});
  }
}

}  // namespace
}  // namespace lx::panel
