// The demo site's 4742 as a scripted panel (a python3 process speaking the panel protocol over
// UDP) against the panel server and the real distributor and router server, in a network
// namespace of the test's own (root only), with its 4746 expansion stacked under it: XY and MD
// takes, lamps that follow another client's take, a page and back, a pick from a device list,
// the set-up menu walked in and out, and the expansion drawn at its own address by the master,
// its press acting as the master's own button; and a destination selected by name.
#include <gtest/gtest.h>

#include "Lx4742.h"
#include "testutils/ScriptedPanelEndToEnd.h"

namespace lx::panel {
namespace {

constexpr std::uint8_t kType4742 = 17;
constexpr std::size_t kLampMessage = 39;
constexpr std::size_t kLabelBlock = 248;
constexpr std::uint32_t kExpansionAddress = 0x0200007F;  // 127.0.0.2, network order

// The demo desk's buttons (see the demo site's desk4742.cfg).
enum : int { kSrc01 = 0, kSrc04 = 3, kSrc05 = 4, kSrc06 = 5, kTake = 8, kMode = 9, kCamList = 10, kToPage2 = 14,
             kMenu = 17, kMonByName = 23, kSelect0 = 24, kBack = 35, kListTake = 32, kListBack = 16 };
// The digit keys of the name page (page 3): 1 to 9 on buttons 0 to 8, 0 on 9; backspace at 10.
constexpr int DigitKey(int digit) { return digit == 0 ? 9 : digit - 1; }
constexpr int kBackspace = 10;

class Lx4742EndToEnd : public testing::ScriptedPanelEndToEnd {
 protected:
  Lx4742EndToEnd() : ScriptedPanelEndToEnd(lx::demo::kDemo4742Panel, kType4742) {}

  bool WaitForLamps(const std::function<bool(const Payload&)>& done) const { return WaitForLast(kLampMessage, done); }
  static std::uint8_t Lamp(const Payload& lamps, int button) { return lamps[3 + static_cast<std::size_t>(button)]; }
  // Line 2 of a master button's label, from the last label block that holds its cell.
  bool WaitForLabel(int button, const std::string& line) const {
    return testing::WaitUntil(
        [&] {
          const std::vector<Payload> blocks = Received(kLabelBlock);
          for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            if ((*it)[2] != button / 9) continue;
            const std::size_t cell = 5 + static_cast<std::size_t>(button % 9) * 27;
            return std::string(it->begin() + cell + 11, it->begin() + cell + 19) == line;
          }
          return false;
        },
        std::chrono::seconds(20));
  }
  // What the scripted panel received, for a failure's message.
  std::string Journal() const {
    std::string text;
    for (const std::string& line : m_panel->Journal()) text += "\n" + line.substr(0, 120);
    return text;
  }
  std::shared_ptr<CLx4742> Master() {
    std::shared_ptr<CLx4742> master;
    testing::WaitUntil(
        [&] {
          master = std::dynamic_pointer_cast<CLx4742>(m_server->GetPanelById(lx::demo::kDemo4742Panel));
          return master && master->HealthState() == chsLxOK;
        },
        std::chrono::seconds(20));
    return master;
  }
};

TEST_F(Lx4742EndToEnd, TakesPagesListsTheMenuAndAStackedExpansion) {
  // DST01 starts on SRC01: its current source, bright yellow.
  ASSERT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, kSrc01) == 0x26 && Lamp(lamps, 12) == 0x21; }))
      << "no lamps from the panel server: " << Journal();
  ASSERT_TRUE(WaitForLabel(kSrc01, " SRC01  "));

  // XY: SRC04 preset and taken to DST01.
  Press(kSrc04);
  Press(kTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 4; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, kSrc04) == 0x26; }));
  // Another client routes SRC06: the lamps follow.
  TakeAsAnotherClient(kDst01, 6);
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, kSrc06) == 0x26 && Lamp(lamps, kSrc04) == 0x12; }));

  // Page 2 (SRC09 on button 0) and back.
  Press(kToPage2);
  EXPECT_TRUE(WaitForLabel(0, " SRC09  "));
  Press(kBack);
  EXPECT_TRUE(WaitForLabel(0, " SRC01  "));

  // The CAM list: SRC03 picked from button 2, taken with the list's take, the list left.
  Press(kCamList);
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, kListBack) == 0x16; }));
  Press(2);
  Press(kListTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 3; }, std::chrono::seconds(20)));
  Press(kListBack);
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 12) == 0x21; }));

  // The menu: its main page lights 0 to 3 and EXIT, and EXIT returns.
  Press(kMenu);
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) {
    int lit = 0;
    for (std::size_t i = 3; i < lamps.size(); ++i) lit += lamps[i] != 0;
    return lit == 5 && Lamp(lamps, 16) == 0x12;
  }));
  EXPECT_TRUE(WaitForLabel(1, "  USER  "));
  Press(1);  // the user page: the panel's user on button 0, then back to the main page
  EXPECT_TRUE(WaitForLabel(0, "OPERATOR"));
  Press(16);
  EXPECT_TRUE(WaitForLabel(1, "  USER  "));
  Press(16);  // EXIT
  EXPECT_TRUE(WaitForLabel(kSrc01, " SRC01  "));

  // MD: DST01 on the first selection button, SRC02 preset and taken.
  Press(kMode);
  EXPECT_TRUE(WaitForLabel(kMode, " In MD  "));
  Press(kSelect0);
  Press(1);
  Press(kTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 2; }, std::chrono::seconds(20)));
  Press(kMode);

  // The expansion, standing in for its own panel object: registered at its address, drawn there
  // by the master on the port the master's panel answers from, its button 0 (SRC17) the master's 36.
  const std::shared_ptr<CLx4742> master = Master();
  ASSERT_NE(master, nullptr);
  const std::string port = m_panel->FirstLine().substr(std::string("ready ").size());
  lx::rtrprotocol::testing::PeerScript expansion(LX_SCRIPTED_PANEL, {"listen", "127.0.0.2", port});
  ASSERT_TRUE(master->RegisterExpansionPanel(lx::demo::kDemo4746Expansion, kExpansionAddress, 46));
  ASSERT_TRUE(expansion.WaitForJournal("289 ", 7)) << "the expansion got no labels and lamps";
  bool labelled = false;
  for (const std::string& line : expansion.Journal()) {
    const bool firstBlock = line.rfind("289 010100", 0) == 0 && FromHex(line.substr(4)).size() == kLabelBlock;
    labelled = labelled || (firstBlock && line.find("2053524331372020") != std::string::npos);
  }
  EXPECT_TRUE(labelled) << "SRC17 is not on the expansion's button 0";
  ASSERT_TRUE(master->PassExpansionBtnPress(lx::demo::kDemo4746Expansion, 0));
  Press(kTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst01) == 17; }, std::chrono::seconds(20)));
}

// A destination selected by name: MON's twelfth (DST12) spelled "1", "2" on the name page, with a
// backspace in between undoing a wrong "3"; the name's suffixes that lead on light; then SRC05
// taken to it from page 1.
TEST_F(Lx4742EndToEnd, ADestinationSelectedByNameTakesTheSource) {
  constexpr std::int32_t kDst12 = kDst01 + 11;
  ASSERT_TRUE(WaitForLabel(kSrc01, " SRC01  ")) << "no labels from the panel server: " << Journal();
  Press(kMonByName);
  // Every digit leads to a MON destination at first: 1 to 9 name one, 0 none.
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) {
    return Lamp(lamps, DigitKey(1)) != 0 && Lamp(lamps, DigitKey(9)) != 0 && Lamp(lamps, DigitKey(0)) == 0;
  })) << Journal();
  Press(DigitKey(1));
  Press(DigitKey(3));
  Press(kBackspace);
  Press(DigitKey(2));
  Press(kBack);
  EXPECT_TRUE(WaitForLabel(kSrc01, " SRC01  "));
  Press(kSrc05);
  Press(kTake);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOf(kDst12) == 5; }, std::chrono::seconds(20)))
      << "DST12 was not the destination the name selected";
}

}  // namespace
}  // namespace lx::panel
