// What the system status and monitors views show for what the card reports.
#include <gtest/gtest.h>

#include "OmniConfig/Core/CardLogs.h"
#include "OmniConfig/Core/Monitors.h"
#include "OmniConfig/Core/SystemStatus.h"

namespace {

using namespace lx::omniconfig;
using Lines = std::vector<std::string>;

// Product 64, frame 1, card 529: active, primary, healthy; the lists as given.
std::vector<std::uint32_t> Values(std::vector<std::uint32_t> lists, std::vector<std::uint32_t> counts,
                                  std::uint32_t state = 0) {
  // Ten fixed words, ending in the time stamp 42. The counts follow and then the lists, the
  // reverse of the parameter order.
  std::vector<std::uint32_t> v{64, 1, 529, 0, state, 1, 1, 1, 1, 42};
  v.insert(v.end(), counts.begin(), counts.end());
  v.insert(v.end(), lists.begin(), lists.end());
  return v;
}

TEST(SystemStatus, ValuesParsedInTheirOrderAndShortRepliesRefused) {
  // The counts 1, 3, 2, 2, 1, 0 cut the lists in order: alarm {1, 1}, supplies {2, 0}, {1, 1} and
  // {0xFFFF, 0}, fans 1 and 3, video references 1 and 2, AES reference 1. Alarms and supplies take
  // two words each. The final 0 belongs to no list and does not make the reply invalid.
  const auto s = ParseSystemStatus(Values({1, 1, 2, 0, 1, 1, 0xFFFF, 0, 1, 3, 1, 2, 1, 0}, {1, 3, 2, 2, 1, 0}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->card.controlCardType, 529u);
  EXPECT_EQ(s->lastTimestamp, 42u);
  EXPECT_EQ(s->alarms, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}}));
  EXPECT_EQ(s->powerSupplies.size(), 3u);
  EXPECT_EQ(s->fans, (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(s->videoReferences, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(s->aesReferences, (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(s->tdmClocks.empty());

  EXPECT_FALSE(ParseSystemStatus(Values({1, 1}, {2, 0, 0, 0, 0, 0})));   // alarms beyond the reply
  // A fan count this large must be refused by comparing it with what is left, before it is used in
  // a sum that could wrap or to size a vector.
  EXPECT_FALSE(ParseSystemStatus(Values({}, {0, 0, 0xFFFFFFFF, 0, 0, 0})));
  // Ten fixed words and six counts make 16, so 15 is one short of the smallest valid reply.
  EXPECT_FALSE(ParseSystemStatus(std::vector<std::uint32_t>(15, 0)));  // no counts
}

TEST(SystemStatus, LinesOfWhatTheCardReports) {
  SystemStatus s;
  s.thisHealthOk = true;
  // Eight alarms, one more than the view lists, so that the cut at seven shows.
  s.alarms.assign(8, {3, 1});
  s.alarms[0] = {9, 0};
  // One supply for each outcome. The 0xFFFF one gets no line but keeps its number, so the list
  // goes from PS1 to PS3. State 0 leaves the text blank and 2 is missing. For a present supply,
  // temperature 1 is ok, 3 a problem and 7 unknown.
  s.powerSupplies = {{1, 1}, {0xFFFF, 0}, {0, 0}, {2, 0}, {1, 3}, {1, 7}};
  s.videoReferences = {1, 2};
  s.tdmClocks = {65535, 0};
  StatusTexts t = StatusTextsFor(s, 66, false, true);
  EXPECT_EQ(t.powerSupplies, (Lines{"PS1 :  Present, Temp :  ok", "PS3 :  ", "PS4 :  MISSING",
                                    "PS5 :  Present, Temp :  PROBLEM", "PS6 :  Present, Temp :  unknown"}));
  ASSERT_EQ(t.alarms.size(), 7u);  // only the first seven
  EXPECT_EQ(t.alarms[0], "Alarm 1 :  Off - Unknown");
  EXPECT_EQ(t.alarms[6], "Alarm 7 :  ON - Power Supply");
  EXPECT_EQ(t.videoRef2, "Video Ref 2 :  MISSING");
  // Product 66 shows its TDM clocks in the AES places: 65535 does not apply and 0 is unknown.
  EXPECT_EQ(t.aesRef1, "TDM PRI 1 :  Does not apply");
  EXPECT_EQ(t.aesRef2, "TDM SEC :  Unknown");
  EXPECT_EQ(t.thisHealth, "Health :  ok");
  EXPECT_EQ(t.otherHealth, "Health :  PROBLEM");
  EXPECT_EQ(t.otherState, "State :  Active");
  // No fans were set in the status, and the list holds a notice rather than nothing.
  EXPECT_EQ(t.fans, (Lines{"Status available in", "Ethernet Mode"}));
  EXPECT_FALSE(t.cpuReset);
  EXPECT_TRUE(t.message.empty());

  // A standby card of the routers whose active card alone reports alarms, fans and supplies.
  s.thisState = 1;
  t = StatusTextsFor(s, 73, true, false);
  EXPECT_EQ(t.thisState, "State :  Standby");
  EXPECT_FALSE(t.showAlarms || t.showSupplies || t.showFans);
  EXPECT_EQ(t.message, "Alarm, Fan and Power Supply status reported on Active Control Card only");
  // The six supplies still in the status are not listed; the notice takes their place.
  EXPECT_EQ(t.powerSupplies, (Lines{"Status available in", "Ethernet Mode", "on Active Card", "only"}));
  // Elsewhere a standby card only hides its alarms.
  t = StatusTextsFor(s, 64, false, false);
  EXPECT_TRUE(!t.showAlarms && t.showSupplies && t.showFans && t.message.empty());
}

// The frame number is shown as two hex digits, 15 as 0x0f, with 255 meaning unknown. The card
// number is padded to four digits, and all ones means unknown. The product decides the AES label,
// the second video reference and the time stamp.
TEST(SystemStatus, LayoutByCard) {
  struct Case {
    CardIdentity card;
    const char *frame, *card_, *aes1;
    bool ref2, stamp;
  } cases[] = {
      {{64, 255, 529, 0}, "Frame ID:  Unknown", "Control Card: KM0529", "", true, true},
      {{99, 15, 5, 1}, "Frame ID: 0x0f", "Control Card: KM0005-03", "AES Ref 1:", false, true},
      {{66, 0x2a, 0xFFFFFFFF, 1}, "Frame ID: 0x2a", "Control Card: unknown", "TDM PRI:", true, false},
  };
  for (const Case& c : cases) {
    const StatusLayout layout = StatusLayoutFor(c.card);
    EXPECT_EQ(layout.frameId, c.frame);
    EXPECT_EQ(layout.controlCard, c.card_);
    EXPECT_EQ(layout.aes1Label, c.aes1);
    EXPECT_EQ(layout.showVideoRef2, c.ref2) << c.frame;
    EXPECT_EQ(layout.showTimestamp, c.stamp) << c.frame;
  }
  EXPECT_EQ(SerialEEStatusText(7), "Unknown status (num=7)");
  // The last field is the status: 3 is a write in progress and 0 is ok.
  const std::vector<SerialEEStatusRecord> ees{{1, 0, 0, 3}, {2, 0, 0, 0}};
  EXPECT_EQ(SerialEELines(ees, 64).first, "Serial EE 1:  Write in Progress");
  EXPECT_EQ(SerialEELines(ees, 64).second, "Serial EE 2:  ok");
  // The second line is optional and must be tested before use; product 72 has none even when two
  // records are given.
  EXPECT_FALSE(SerialEELines(ees, 72).second);  // these frames have one
}

TEST(Monitors, LinesAndTheMonitorALineSets) {
  const RouterModel model{1, 16, 32, 8, 24, 1, 1};  // A = 1, B = 1: S = 2, monitor 2 a gap
  const MonitorNumbering n = MonitorNumberingOf(model);
  // The count includes the gap, so a read brings three records although only two monitors exist.
  EXPECT_EQ(n.Count(), 3u);
  const std::vector<CrosspointRecord> records{{0, 5, 0, 0}, {0, 9, 0, 0}, {0, 0xF3F3, 0, 0}};
  const MonitorLines read = MonitorLinesOf(records, n);
  // The record of the gap, source 9, is dropped, which makes the second line monitor 3: a line's
  // index is not its monitor number. 0xF3F3 reads as "none" and is kept as source 0.
  EXPECT_EQ(read.lines, (Lines{"\tOutput 5\t->\tMonitor 1", "\tnone\t->\tMonitor 3"}));
  EXPECT_EQ(read.sources, (std::vector<std::uint32_t>{5, 0}));
  // The second line is the input monitor 3: an input of the frame (standalone) or the system.
  MonitorChoice c = MonitorChoiceFor(1, read, n, model, true);
  EXPECT_EQ(c.entry.firstOutput, 3u);
  EXPECT_EQ(c.entry.input, 0u);  // "none" proposes 0
  EXPECT_EQ(c.limits.inputLabel, "Input");
  EXPECT_EQ(c.limits.inputMax, 16u);
  // The limits are narrowed to the monitor of the chosen line, so an edit cannot move to another
  // one.
  EXPECT_EQ(std::make_pair(c.limits.outputMin, c.limits.outputMax), std::make_pair(3u, 3u));
  c = MonitorChoiceFor(0, read, n, model, false);
  EXPECT_EQ(c.limits.inputLabel, "Output");
  EXPECT_EQ(c.limits.inputMax, 24u);
  // Output 2 is the gap and lies outside the 3 to 3 allowed for this line.
  EXPECT_EQ(CheckRangeEntry(RangeShape::kSinglePair, {1, 2, 2}, MonitorChoiceFor(1, read, n, model, true).limits),
            "Invalid Monitor");
  EXPECT_EQ(MonitorChoiceFor(5, {}, n, model, true).entry.input, 1u);  // nothing read: source 1
}

}  // namespace

namespace {

using namespace lx::omniconfig;

TEST(CardLogs, SavedTextAndCategoryLabels) {
  // A bare "\n" becomes "\r\n", while one that already has its "\r" is not doubled.
  EXPECT_EQ(LogsFileText("boot\nup\r\n", "take"),
            "Startup Log :\r\n\r\nboot\r\nup\r\n\r\n\r\nRunning Log :\r\n\r\ntake");
  EXPECT_EQ(LogCategoryLabel({0, 2, 1}), "Ethernet 2");
  EXPECT_EQ(LogCategoryLabel({11, 1, 1}), "SerialComm 1");
  // The number 4 is given but left out of this label, unlike those of Ethernet and SerialComm.
  EXPECT_EQ(LogCategoryLabel({17, 4, 1}), "System");
  // A category without a label gives an empty result, which callers must check for.
  EXPECT_FALSE(LogCategoryLabel({5, 1, 1}));
}

}  // namespace

namespace {

using namespace lx::omniconfig;

TEST(SystemStatus, SerialReplyBytesDecoded) {
  // b0 CPU reset (bit 5), b1 references, b2 states, time stamp, supplies present, -, fitted,
  // alarms, temperatures.
  const std::uint8_t bytes[] = {0x20, 0x12, 0x4A, 0x01, 0x02, 0x05, 0, 0x07, 0x41, 0x01};
  // Supplies are read from three bit masks: present 0x05, fitted 0x07 and temperatures 0x01.
  // Supply 1 has all its bits and gives {1, 1}. Supply 2 is fitted but not present and its
  // temperature bit is clear, so it gives {2, 3}. Supply 4 is not fitted.
  SystemStatus s = SerialSystemStatus(bytes, 12, 64);
  EXPECT_EQ(s.cpuReset, (std::vector<std::uint32_t>{0x20, 0, 0}));
  EXPECT_EQ(s.videoReferences, (std::vector<std::uint32_t>{1, 2}));  // ref 1 bit 1, ref 2 bit 0
  EXPECT_EQ(s.aesReferences, (std::vector<std::uint32_t>{2, 1}));    // AES 1 bit 5, AES 2 bit 4
  EXPECT_EQ(s.thisState, 2u);
  EXPECT_TRUE(s.thisHealthOk);
  EXPECT_FALSE(s.otherHealthOk);
  EXPECT_TRUE(s.primarySlot);
  EXPECT_EQ(s.otherState, 1u);  // bit 7 clear: not active
  // High byte first: 0x01 and 0x02 make 258.
  EXPECT_EQ(s.lastTimestamp, 258u);
  ASSERT_EQ(s.powerSupplies.size(), 8u);
  EXPECT_EQ(s.powerSupplies[0], (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
  EXPECT_EQ(s.powerSupplies[1], (std::pair<std::uint32_t, std::uint32_t>{2, 3}));
  EXPECT_EQ(s.powerSupplies[3].first, kNotFitted);
  ASSERT_EQ(s.alarms.size(), 7u);
  EXPECT_EQ(s.alarms[0].second, 1u);
  // Alarms 0x41 has bits 0 and 6 set, which are alarms 1 and 7. The pair holds the alarm's number
  // from 1 and then its state.
  EXPECT_EQ(s.alarms[6], (std::pair<std::uint32_t, std::uint32_t>{7, 1}));
  // A short reply has no alarms and no temperatures; product 66 reports TDM clocks instead.
  s = SerialSystemStatus(std::span(bytes, 8), 9, 66);
  EXPECT_TRUE(s.alarms.empty());
  // With no temperature byte the state is 0, unknown, and not the 3 that a clear bit would give.
  EXPECT_EQ(s.powerSupplies[0].second, 0u);
  EXPECT_TRUE(s.aesReferences.empty());
  EXPECT_EQ(s.tdmClocks, (std::vector<std::uint32_t>{2, 2}));
}

}  // namespace
