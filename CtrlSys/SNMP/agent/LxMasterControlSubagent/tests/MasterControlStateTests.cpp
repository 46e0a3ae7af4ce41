// What a processor's state makes of its answers, with a scripted processor that answers each bus
// and the source-status query after it: the attribute list and its order, how each status,
// source and effect reads, which changes are reported, the health from the set-up status, and a
// list made again when the processor shows an attribute it did not have.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LxMasterControlSubagent/MasterControlState.h"

namespace state_test {

using lx::mrctl::MrCtlItem;
using lx::mrctl::MrCtlItemList;
using lx::snmp::MasterControlLink;
using lx::snmp::MasterControlState;

constexpr std::uint32_t kProgram = MasterControlLink::kProgramBus;
constexpr std::uint32_t kPreset = MasterControlLink::kPresetBus;

MrCtlItem Item(std::uint32_t id, std::uint32_t v1, std::uint32_t v2 = 0, std::uint32_t v3 = 0) { return {id, 3, v1, v2, v3}; }

// Answers every request; the source-status query with the reply of the bus asked just before.
class ScriptedProcessor : public lx::snmp::ProcessorRequests {
 public:
  bool ReadStatusList(MrCtlItemList& items) override {
    items = status;
    return true;
  }
  bool ReadBus(std::uint32_t bus, MrCtlItemList& items) override {
    m_lastBus = bus;
    items = buses[bus];
    return !silentBus.contains(bus);
  }
  bool ReadItems(std::uint32_t, std::span<const CEnetConnLxepMrCtl::ItemPair> pairs, MrCtlItemList& items) override {
    asked[m_lastBus].assign(pairs.begin(), pairs.end());
    items = replies[m_lastBus];
    return true;
  }

  MrCtlItemList status;
  std::map<std::uint32_t, MrCtlItemList> buses, replies;
  std::map<std::uint32_t, std::vector<CEnetConnLxepMrCtl::ItemPair>> asked;
  std::map<std::uint32_t, bool> silentBus;

 private:
  std::uint32_t m_lastBus = 0;
};

class MasterControlStateTest : public ::testing::Test {
 protected:
  void Connect() { state.Build(processor, processor.status); }
  // One poll; the changes it reported as "name: description (health)".
  std::vector<std::string> Poll() {
    state.Poll(processor, processor.status);
    std::vector<std::string> changes;
    for (const auto& c : state.TakeAttributeChanges()) changes.push_back(Text(c.attribute));
    return changes;
  }
  static std::string Text(const MasterControlState::Attribute& a) {
    return a.name + ": " + a.description + " (" + std::to_string(a.health) + ")";
  }
  std::string Shown(const std::string& name) const {
    for (const auto& a : state.Attributes()) {
      if (a.name == name) return Text(a);
    }
    return "missing";
  }

  ScriptedProcessor processor;
  MasterControlState state;
};

TEST_F(MasterControlStateTest, TheListHoldsTheStatusesInTheirOrderThenTheBusesAndTheProgramEffects) {
  processor.status = {Item(0x3006, 1), Item(0x3000, 1), Item(0x3007, 0), Item(0x9999, 1)};
  processor.buses[kProgram] = {Item(16, 20, 4), Item(16, 2, 5), Item(16, 77, 6)};
  processor.buses[kPreset] = {Item(16, 10, 7)};
  Connect();
  std::vector<std::string> names;
  for (const auto& a : state.Attributes()) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Audio Clock Status", "Video Reference", "Program Video", "Program Audio",
                                             "Program Audio Over", "Preset Video", "Preset Audio", "Preset Audio Over",
                                             "Squeeze", "Keyer 2"}))
      << "an effect only on the preset bus, or of no known type, has no attribute";
}

TEST_F(MasterControlStateTest, EachStatusReadsItsValueAndOnlyChangesAreReported) {
  struct Case {
    std::uint32_t item, value;
    const char* shown;
  };
  const Case cases[] = {
      {0x3000, 1, "Video Reference: Video Reference OK (1)"}, {0x3000, 0, "Video Reference: Video Reference Problem (5)"},
      {0x3002, 0, "Emergency Bypass: Normal (1)"},             {0x3002, 1, "Emergency Bypass: Bypass On (5)"},
      {0x3003, 0, "Fade to Black: Off (1)"},                   {0x3003, 1, "Fade to Black: On (2)"},
      {0x3005, 1, "Automation Status: Enabled (1)"},           {0x3005, 0, "Automation Status: Disabled (2)"},
      {0x3006, 1, "Audio Clock Status: Audio Clocks OK (1)"},  {0x3006, 7, "Audio Clock Status: Audio Clocks Problem (5)"},
  };
  for (const Case& c : cases) {
    MasterControlState fresh;
    processor.status = {Item(c.item, c.value)};
    fresh.Build(processor, processor.status);
    fresh.Poll(processor, processor.status);
    const auto changes = fresh.TakeAttributeChanges();
    ASSERT_EQ(changes.size(), 1u) << "the first reading always reports: " << c.shown;
    EXPECT_EQ(Text(changes[0].attribute), c.shown);
    EXPECT_EQ(changes[0].position, 0u);
    fresh.Poll(processor, processor.status);
    EXPECT_TRUE(fresh.TakeAttributeChanges().empty()) << "the same value again: " << c.shown;
  }
}

TEST_F(MasterControlStateTest, TheSetUpStatusIsTheHealthAndEachChangeIsReportedOnce) {
  processor.status = {Item(0x3007, 0)};
  Connect();
  Poll();
  EXPECT_EQ(state.TakeHealthChange(), 1u);
  Poll();
  EXPECT_EQ(state.TakeHealthChange(), std::nullopt);
  processor.status = {Item(0x3007, 4)};
  Poll();
  EXPECT_EQ(state.TakeHealthChange(), 5u);
  EXPECT_EQ(state.Health(), 5u);
  processor.status = {Item(0x3007, 0)};
  Poll();
  state.Clear();
  EXPECT_EQ(state.Health(), 5u) << "a lost connection is a fault";
  EXPECT_EQ(state.TakeHealthChange(), 1u) << "the change before it; the fault itself is not reported";
  EXPECT_TRUE(state.Attributes().empty());
}

TEST_F(MasterControlStateTest, BusSourcesShowTheirNumberAndStatusAndAnEmptyBusSaysSo) {
  processor.buses[kProgram] = {Item(0, 7), Item(1, 8), Item(2, 9), Item(0, 7)};
  Connect();
  struct Case {
    std::uint32_t videoStatus;
    const char* video;
  };
  const Case cases[] = {{0, "Program Video: Source 7 (1)"}, {1, "Program Video: Source 7 (1)"},
                        {5, "Program Video: Source 7 (2)"}, {6, "Program Video: Source 7 (5)"}};
  for (const Case& c : cases) {
    processor.replies[kProgram] = {Item(0x4000, 7, c.videoStatus, 3), Item(0x4000, 8, 9, 0), Item(0x4002, 0, 5)};
    Poll();
    EXPECT_EQ(Shown("Program Video"), c.video);
  }
  EXPECT_EQ(Shown("Program Audio"), "Program Audio: Source 8 (1)") << "its status is the third word";
  EXPECT_EQ(Shown("Program Audio Over"), "Program Audio Over: No Source Selected (2)");
  EXPECT_EQ(processor.asked[kProgram],
            (std::vector<CEnetConnLxepMrCtl::ItemPair>{{0x4000, 7}, {0x4000, 8}, {0x4002, 9}}))
      << "each source asked once";

  processor.buses[kProgram] = {Item(0, 0)};
  processor.replies[kProgram] = {Item(0x4000, 0)};
  EXPECT_EQ(Poll(), std::vector<std::string>{"Program Video: No Selection (1)"}) << "the audio is not reported";
  EXPECT_EQ(Shown("Program Audio"), "Program Audio: OK (1)");
  EXPECT_TRUE(Poll().empty()) << "a bus that stays empty reports nothing more";
}

TEST_F(MasterControlStateTest, AnEffectReadsItsProgramStatusAndNamesTheBusWhereItIsNotNormal) {
  processor.buses[kProgram] = {Item(16, 1, 12), Item(4, 1, 1), Item(16, 20, 14), Item(4, 20, 0)};
  Connect();
  processor.replies[kProgram] = {Item(0x4001, 12, 0, 0), Item(0x4004, 14, 1, 1)};
  EXPECT_EQ(Poll(), (std::vector<std::string>{"Keyer 1: Source 12 (1)", "Squeeze: Source 14 (1)"}));
  EXPECT_TRUE(Poll().empty());

  processor.replies[kProgram] = {Item(0x4001, 12, 2, 0), Item(0x4004, 14, 1, 1)};
  EXPECT_EQ(Poll(), std::vector<std::string>{"Keyer 1: Source 12 on Program (5)"}) << "its state word on the bus is 1";
  processor.buses[kProgram][1] = Item(4, 1, 0);
  EXPECT_EQ(Poll(), std::vector<std::string>{"Keyer 1: Source 12 on Program (2)"}) << "any other state word";

  // The preset bus's status words of the source on program.
  processor.buses[kPreset] = {Item(16, 1, 12), Item(4, 1, 1)};
  processor.replies[kPreset] = {Item(0x4001, 12, 3, 3)};
  EXPECT_EQ(Poll(), std::vector<std::string>{"Keyer 1: Source 12 on Preset (5)"});

  // A squeeze last judged normal does not count a change of its words alone.
  processor.replies[kProgram] = {Item(0x4001, 12, 2, 0), Item(0x4004, 14, 0, 0)};
  EXPECT_TRUE(Poll().empty());
}

TEST_F(MasterControlStateTest, AnUpdateForAnAttributeTheListLacksMakesTheListAgain) {
  processor.status = {Item(0x3000, 1)};
  Connect();
  Poll();
  processor.status = {Item(0x3000, 1), Item(0x3003, 1)};
  Poll();
  ASSERT_EQ(state.Attributes().size(), 8u);
  EXPECT_EQ(state.Attributes()[1].name, "Fade to Black");
  EXPECT_EQ(Poll(), (std::vector<std::string>{"Video Reference: Video Reference OK (1)", "Fade to Black: On (2)"}))
      << "the new list reads from nothing";
}

TEST_F(MasterControlStateTest, AnUnansweredBusEndsThePoll) {
  processor.buses[kProgram] = {Item(0, 7)};
  Connect();
  processor.silentBus[kProgram] = true;
  EXPECT_FALSE(state.Poll(processor, processor.status));
  EXPECT_TRUE(processor.asked.empty()) << "no query after the unanswered bus";
}

}  // namespace state_test
