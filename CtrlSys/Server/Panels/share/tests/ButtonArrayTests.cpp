// The button array: adding and replacing buttons, lookups, device lamps by panel mode and the
// lamp resend rule.
#include <gtest/gtest.h>

#include <functional>

#include "ButtonArray.h"
#include "Platform/Sys/TickCount.h"

namespace lx::panel {
namespace {

// The helper turns an index, a four-letter tag and a few leading parameters into a button record,
// and the fixture feeds such records to one array. Adding a button also reports its device or
// category IDs into two sets that the fixture owns. The lamp calls then pick buttons by parameter,
// level or list place, and the tests read the result back from the stored records. The resend test
// holds the tick clock still, since elapsed time alone can make lamps due.
LxPanelButton Button(std::int32_t index, const char (&tag)[5], std::initializer_list<std::int32_t> params) {
  LxPanelButton button;
  button.index = index;
  button.function = ConfigTag(tag);
  // Parameters fill from the front and the rest keep their defaults, so the list must not be
  // longer than params.
  std::size_t i = 0;
  for (std::int32_t param : params) button.params[i++] = param;
  return button;
}

class ButtonArrayTest : public ::testing::Test {
 protected:
  std::set<std::int32_t> m_devices;
  std::set<std::int32_t> m_categories;
  // The two sets come before the array because it is given their addresses and writes to them in
  // AddButton: they must exist before it and outlive it.
  CButtonArray m_array{4, &m_devices, &m_categories};

  // The record is dereferenced unchecked, so the index must lie below Count(); outside that range
  // GetButton answers null.
  std::int32_t Lamp(std::int32_t index) const { return m_array.GetButton(index)->lamp; }
};

TEST_F(ButtonArrayTest, AddingBeyondTheCountGrowsAndFeedsThePanelSets) {
  // Index 9 in an array made for 4 stretches it to 10 records, not by one record; the three
  // indexes added next fit without growth.
  m_array.AddButton(Button(9, "BSRC", {12, 0}));
  m_array.AddButton(Button(1, "BCTG", {3, 4, -1, -1}));
  m_array.AddButton(Button(2, "B_SD", {40, 41}));
  m_array.AddButton(Button(3, "BDST", {50, 51}));
  EXPECT_EQ(m_array.Count(), 10);
  EXPECT_EQ(m_array.GetButton(10), nullptr);
  EXPECT_EQ(m_array.GetButton(-1), nullptr);
  EXPECT_EQ(m_array.GetButton(9)->lamp, kLampOff);
  EXPECT_EQ(m_array.GetButton(5)->index, -1);  // grown records stay empty
  // Source buttons give both devices, source/destination buttons only the first; destination
  // buttons and zero IDs give nothing.
  EXPECT_EQ(m_devices, (std::set<std::int32_t>{12, 40}));
  // Of {3, 4, -1, -1} only the leading 3 is taken as a category.
  EXPECT_EQ(m_categories, (std::set<std::int32_t>{3}));
}

TEST_F(ButtonArrayTest, ReaddingAnIndexReplacesTheButtonInTheFunctionLists) {
  m_array.AddButton(Button(2, "BSVO", {5}));
  m_array.AddButton(Button(3, "BSVO", {6}));
  // Index 2 changes from BSVO to BLVL, so it has to leave the BSVO list as well as enter the
  // other; a stale entry would let salvo lookups reach a level button.
  m_array.AddButton(Button(2, "BLVL", {7}));
  EXPECT_EQ(*m_array.FindButtonsByFunction(ConfigTag("BSVO")), std::vector<std::int32_t>{3});
  EXPECT_EQ(*m_array.FindButtonsByFunction(ConfigTag("BLVL")), std::vector<std::int32_t>{2});
  // Once its last button is gone a function answers null, not an empty list, just like a tag that
  // was never added. Check the pointer before using it.
  m_array.RemoveButtonFromIndex(3);
  EXPECT_EQ(m_array.FindButtonsByFunction(ConfigTag("BSVO")), nullptr);
  EXPECT_EQ(m_array.FindButtonsByFunction(ConfigTag("BTKE")), nullptr);
}

TEST(ButtonFunctionCodeTest, TagsMapToTheModelsCodes) {
  // The first letter sits in the highest byte: B, S, R, C are 0x42, 0x53, 0x52, 0x43.
  EXPECT_EQ(ConfigTag("BSRC"), 0x42535243);
  // BQSR and BXYD share code 46, so a code cannot always be turned back into one tag; an unknown
  // tag gives 0.
  const std::pair<const char*, std::int32_t> cases[] = {{"BSRC", 1},  {"BDST", 2},  {"BTKE", 19},
                                                        {"BNGT", 44}, {"BQSR", 46}, {"BXYD", 46},
                                                        {"BSPV", 47}, {"B_CS", 66}, {"XXXX", 0}};
  for (const auto& [tag, code] : cases) {
    // ConfigTag accepts only an array of five characters, so the pointer from the table is copied
    // into one with its terminator.
    const char text[5] = {tag[0], tag[1], tag[2], tag[3], 0};
    EXPECT_EQ(CButtonArray::ButtonFunctionCode(ConfigTag(text)), code) << tag;
  }
}

TEST_F(ButtonArrayTest, LevelAndSelectionLookups) {
  m_array.AddButton(Button(0, "BLVL", {11}));
  m_array.AddButton(Button(1, "BLVL", {12}));
  m_array.AddButton(Button(2, "BSEL", {100}));
  m_array.AddButton(Button(3, "BSEL", {200}));
  EXPECT_EQ(m_array.CountLevelButtons(), 2);
  EXPECT_EQ(m_array.GetLevelButtonLevel(1), 12);
  EXPECT_EQ(m_array.GetLevelButtonLevel(2), -1);
  EXPECT_FALSE(m_array.AnySelectionButtonLit());
  EXPECT_EQ(m_array.GetSelectedSelectionButton(), -1);
  // The 1 is a place among the selection buttons, not a button index: it reaches button 3, whose
  // first parameter is 200.
  m_array.SetSelectionButtonLamp(1, 0x21);
  EXPECT_EQ(m_array.GetSelectedSelectionButton(), 200);
  m_array.SetSelectionButtonLamp(0, 0x23);
  EXPECT_TRUE(m_array.AnySelectionButtonLit());
  EXPECT_EQ(m_array.GetSelectedSelectionButton(), -1);  // two lit: none chosen
  m_array.SetSelectionButtonLamp(5, 0x21);              // beyond the list: ignored
  // Unlike the selection call this one takes the level itself: 12 finds button 1 by its first
  // parameter.
  m_array.SetLevelButtonLamp(12, 0x22);
  EXPECT_EQ(Lamp(1), 0x22);
  EXPECT_EQ(Lamp(0), kLampOff);
}

// Device lamps compare the first parameter in mode 0 and the second in each function's own
// second mode; unassigned buttons go out when lighting, others keep their lamp.
TEST_F(ButtonArrayTest, DeviceLampsFollowThePanelMode) {
  using Call = std::function<void(CButtonArray&)>;
  struct Case {
    const char* what;
    Call call;
    std::array<std::int32_t, 4> lamps;  // buttons 0..3 after the call, each starting at 0x11
  };
  // Buttons: 0 BDST (40, 41), 1 BDST (0, 40), 2 BSRC (40, 0, level 7), 3 BSRC (41, 40, level 8).
  const Case cases[] = {
      {"light destinations, mode 0",
       [](CButtonArray& a) { a.LightDestButtonsForDevice(40, 0); },
       {kLampDestination, kLampOff, 0x11, 0x11}},
      {"light destinations, mode 3",
       [](CButtonArray& a) { a.LightDestButtonsForDevice(40, 3); },
       {0x11, kLampDestination, 0x11, 0x11}},
      {"light destinations, a source mode",
       [](CButtonArray& a) { a.LightDestButtonsForDevice(40, 2); },
       {0x11, 0x11, 0x11, 0x11}},
      {"light sources, mode 0",
       [](CButtonArray& a) { a.LightSourceButtonsForDevice(40, 0); },
       {0x11, 0x11, kLampSource, 0x11}},
      {"light sources, mode 2",
       [](CButtonArray& a) { a.LightSourceButtonsForDevice(40, 2); },
       {0x11, 0x11, kLampOff, kLampSource}},
      {"light sources, a destination mode",
       [](CButtonArray& a) { a.LightSourceButtonsForDevice(40, 3); },
       {0x11, 0x11, 0x11, 0x11}},
      {"mark sources, mode 2",
       [](CButtonArray& a) { a.MarkSourceButtonsForDevice(40, 2); },
       {0x11, 0x11, 0x11, kLampMarked}},
      {"mark destinations, mode 0",
       [](CButtonArray& a) { a.MarkDestButtonsForDevice(40, 0); },
       {kLampMarked, 0x11, 0x11, 0x11}},
      {"light sources on level 8",
       [](CButtonArray& a) { a.LightSourceButtonsForDeviceLevel(40, 8, 2); },
       {0x11, 0x11, kLampOff, kLampSource}},
      {"light sources on level 7",
       [](CButtonArray& a) { a.LightSourceButtonsForDeviceLevel(40, 7, 2); },
       {0x11, 0x11, kLampOff, 0x11}},
  };
  // Device 40 is the first parameter of buttons 0 and 2 and the second of 1 and 3, so the mode
  // decides which one matches. In mode 0 button 1 compares its 0 and goes out as unassigned; in
  // mode 3 it compares 40 and lights, while button 0 compares 41 and keeps its lamp.
  m_array.AddButton(Button(0, "BDST", {40, 41}));
  m_array.AddButton(Button(1, "BDST", {0, 40}));
  m_array.AddButton(Button(2, "BSRC", {40, 0, 7}));
  m_array.AddButton(Button(3, "BSRC", {41, 40, 8}));
  for (const Case& c : cases) {
    // The range includes its last index. Without this reset a case would start from the lamps the
    // one before it left.
    m_array.SetLampRange(0, 3, 0x11);
    c.call(m_array);
    for (std::int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(Lamp(i), c.lamps[static_cast<std::size_t>(i)]) << c.what << " #" << i;
  }
}

TEST_F(ButtonArrayTest, SourceDestinationButtonsLightOneSidePerMode) {
  m_array.AddButton(Button(0, "B_SD", {40, 50}));
  m_array.AddButton(Button(1, "B_SD", {0, 0}));
  m_array.SetLampRange(0, 1, 0x11);
  m_array.LightSourceDestButtons(40, 50, 0);
  EXPECT_EQ(Lamp(0), kLampSource);
  EXPECT_EQ(Lamp(1), kLampOff);
  m_array.LightSourceDestButtons(40, 50, 1);
  EXPECT_EQ(Lamp(0), kLampDestination);
  // In mode 1 the mark compares the second parameter, 50, as the lighting does.
  m_array.MarkSourceDestButtonsForDevice(50, 1);
  EXPECT_EQ(Lamp(0), kLampMarked);
}

TEST_F(ButtonArrayTest, LampsAreResentOnChangeAndEveryFiveSeconds) {
  m_array.AddButton(Button(0, "BSVO", {3}));
  // With the clock frozen, only Advance makes time pass, so a slow run cannot make the lamps due
  // by itself.
  lx::FrozenTickCountForTest clock(GetTickCount());
  // A true answer also records the lamps and the time as sent, so ask once for each send: the
  // second question already gets false.
  EXPECT_TRUE(m_array.LampsNeedSending());
  EXPECT_FALSE(m_array.LampsNeedSending());
  m_array.LightSalvoButton(3);
  EXPECT_TRUE(m_array.LampsNeedSending());
  EXPECT_FALSE(m_array.LampsNeedSending());
  // Exactly 5000 ms after the last true answer is still too early; the resend falls due at 5001.
  clock.Advance(5000);
  EXPECT_FALSE(m_array.LampsNeedSending());
  clock.Advance(1);
  EXPECT_TRUE(m_array.LampsNeedSending());
  EXPECT_FALSE(m_array.LampsNeedSending());
}

}  // namespace
}  // namespace lx::panel
