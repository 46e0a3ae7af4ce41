/*
 * Feeds small cards and ports files to the readers and checks the resulting model and the exact
 * log lines. Card tests come first, because the ports reader judges its lines by the port kinds
 * that the cards file produced. The port tests therefore read a fixed set of cards in SetUp, and
 * the last test goes through real files in a temporary folder. Expected numbers follow from the
 * layout: 16 audio channels to a port, 9 ports to an input slot and 18 to an output slot.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Server/Hybrid/Model/tests/HybridModelFixture.h"

namespace lx::hybrid::test {
namespace {

using HybridCardsFileTest = HybridModelFixture;

TEST_F(HybridCardsFileTest, SlotsBeforeAndAfterACardAreBuiltMissing) {
  ASSERT_TRUE(ReadCards("F 3432\nS IN\nC 3 0\nEND\n"));
  // Slots skipped ahead of a card are logged as warnings, while those filled in at END are logged
  // as errors. The level passed to Count is thus part of what is checked.
  EXPECT_EQ(Count(kWarnings, "Frame: 1: INPUT Card Missing or Incorrect Format at UPPER Slot = 1 internal slot(1)"), 1);
  EXPECT_EQ(Count(kWarnings, "Frame: 1: INPUT Card Missing or Incorrect Format at UPPER Slot = 2 internal slot(2)"), 1);
  EXPECT_EQ(Count(kSystemEvents, "INPUT Card Type: 0 for UPPER Slot = 3 internal slot(3)"), 1);
  EXPECT_EQ(Count(kErrors, "INPUT Card Missing or Incorrect Format for UPPER Slot = 4 internal slot(4)"), 1);
  // Lower slots have their own numbering in the log: slot 33 is internal slot 17.
  EXPECT_EQ(Count(kErrors, "INPUT Card Missing or Incorrect Format for LOWER Slot = 33 internal slot(17)"), 1);
  EXPECT_EQ(Count(kSystemEvents, "Success reading in card config file"), 1);
  // Slot 3 begins after two slots of 9 ports, so it holds ports 19 to 27; 18 and 28 are its
  // missing neighbours.
  for (std::uint32_t port = 19; port <= 27; ++port) EXPECT_EQ(model.SourcePort(port)->kind, STANDARD);
  EXPECT_EQ(model.SourcePort(18)->kind, kInvalidKind);
  EXPECT_EQ(model.SourcePort(28)->kind, kInvalidKind);
  EXPECT_EQ(model.SourcePort(28)->audio.size(), 16u);  // a missing card keeps its channel layout
  // Number 448 is channel 16 of port 28, the first port of missing slot 4.
  EXPECT_EQ(*model.FindAudioSource(28 * 16), (HSAudioChannelEntry{kInvalidKind, UNKNOWN, 28, 16}));
  EXPECT_EQ(model.config[kStdInputCards], 1u);
  EXPECT_EQ(model.config[kInputCardsFound], 1u);
  // One card out of 64 input slots leaves 63 bad ones, and the 576 inputs below are 64 * 9:
  // missing cards count as inputs too.
  EXPECT_EQ(model.config[kBadInputCards], 63u);
  EXPECT_EQ(model.config[kStdInputPorts], 9u);
  EXPECT_EQ(model.config[kNumInputs], 576u);
}

// A slot without a card reads as ports whose every channel is an entry of its port with no router
// port, on inputs and on both blocks of a double output card; a card read later for the slot
// replaces them, and a reset leaves nothing of them for the next frame session.
TEST_F(HybridCardsFileTest, MissingCardsReadAsInvalidPortsUntilACardFillsTheSlot) {
  // The card lines are out of order on purpose. Reading slot 2 first builds slot 1 as missing, and
  // the later line for slot 1 has to replace those entries.
  ASSERT_TRUE(ReadCards("F 3432\nS IN\nC 2 0\nC 1 3\nEND\nS OUT\nC 2 0\nEND\n"));
  struct Case {
    bool input;
    std::uint32_t number;
    HSAudioChannelEntry entry;
  };
  // Port and channel follow from the number. 3 * 144 + 1 = 433 is channel 1 of port 28, since 27
  // ports take 432 numbers; output number 288 is channel 16 of port 18, the last of the double
  // card.
  const Case cases[] = {
      {true, 1, {1, HYBRID, 1, 1}},                                 // slot 1: missing, then a card
      {true, 3 * 144 + 1, {kInvalidKind, UNKNOWN, 28, 1}},          // slot 4, block 3
      {true, 3 * 144 + 144, {kInvalidKind, UNKNOWN, 36, 16}},
      {false, 1, {kInvalidKind, UNKNOWN, 1, 1}},                    // output slot 1, first block
      {false, 288, {kInvalidKind, UNKNOWN, 18, 16}},                // and second
  };
  for (const Case& c : cases) {
    const HSAudioChannelEntry* entry = c.input ? model.FindAudioSource(c.number) : model.FindAudioDest(c.number);
    ASSERT_NE(entry, nullptr) << c.number;
    EXPECT_EQ(*entry, c.entry) << (c.input ? "input " : "output ") << c.number;
  }
  EXPECT_EQ(model.SourcePort(28)->audio[15].number, 3u * 144 + 16);

  model.Reset(kListenPort, 1);
  // Without END only slots 1 to 3 are built. Port 1 belongs to a slot built as missing and port 28
  // to one never built. Both have an invalid kind, so portNumber tells them apart: 1 against 0.
  ASSERT_TRUE(ReadCards("F 3432\nS IN\nC 3 0\n"));  // no END: slots after the card stay empty
  EXPECT_EQ(model.SourcePort(1)->kind, kInvalidKind);
  EXPECT_EQ(model.SourcePort(1)->portNumber, 1u);
  EXPECT_EQ(*model.FindAudioSource(3 * 144 + 1), HSAudioChannelEntry{});
  EXPECT_EQ(model.SourcePort(28)->portNumber, 0u);
  // This number held an invalid port's entry before the reset. No output section has been read
  // since, so a zero entry shows that the old mark is gone.
  EXPECT_EQ(*model.FindAudioDest(1), HSAudioChannelEntry{});
}

TEST_F(HybridCardsFileTest, BadCardLinesMakeInvalidSlotsAndTheReadGoesOn) {
  // Slot 5 has no type, 6 has the unsupported MADI-2, 7 has a type outside the enum and 99 is no
  // slot at all. None of them makes the read fail.
  ASSERT_TRUE(ReadCards("F 3432\nS IN\nC 5\nC 6 2\nC 7 9\nC 99 0\nEND\nS OUT\nC 1 2\nC 2 0\n"));
  EXPECT_EQ(Count(kWarnings, "ReadInHybridCardsConfigFile: Undefined INPUT card type: UNKNOWN for UPPER Slot = 5 internal slot(5)"), 1);
  EXPECT_EQ(Count(kWarnings, "ReadInHybridCardsConfigFile: Undefined INPUT card type: MADI-2 Not Supported Yet! for UPPER Slot = 6 internal slot(6)"), 1);
  EXPECT_EQ(Count(kWarnings, "ReadInHybridCardsConfigFile: Undefined INPUT card type: Not Enumerated for UPPER Slot = 7 internal slot(7)"), 1);
  EXPECT_EQ(Count(kWarnings, "Slot Number: 99 is greater than max num of input cards: 64"), 1);
  EXPECT_EQ(Count(kWarnings, "ReadInHybridCardsConfigFile: Found MADI-2 Output Card - Not supported yet!"), 1);
  // 5 * 9 - 8 = 37 is the first port of input slot 5.
  EXPECT_EQ(model.SourcePort(5 * 9 - 8)->kind, kInvalidKind);
  EXPECT_TRUE(model.SourcePort(5 * 9 - 8)->video.code & kCodeInvalid);
  // All 64 slots count as bad: three with unusable types and 61 without a card. The line for slot
  // 99 adds nothing.
  EXPECT_EQ(model.config[kBadInputCards], 64u);
  // Port 19 opens output slot 2, as slot 1 takes ports 1 to 18 even with its unsupported card.
  EXPECT_EQ(model.DestPort(19)->kind, STANDARD);  // the section without END still builds its cards
  // Output slots after the last card line of a section without END stay empty records.
  EXPECT_EQ(model.DestPort(37)->portNumber, 0u);
  EXPECT_EQ(model.DestPort(37)->kind, kInvalidKind);
}

TEST_F(HybridCardsFileTest, FileErrorsFailTheRead) {
  struct Case {
    const char* text;
    int level;
    const char* line;
  };
  // The last case has a card line with no frame or section before it. Only the failed read is
  // checked there, so it names no log line.
  const Case cases[] = {
      {"S IN\n", kErrors, "Encountered Section Type definition without Frame Type declaration in HybridCards_4100.cfg"},
      {"F 1234\n", kErrors, "Unknown Frame Type of 1234 for port 4100 in file HybridCards_4100.cfg"},
      {"F 3432\nS SIDEWAYS\n", kErrors, "UNKNOWN SECTION Type for router: 4100 in file: HybridCards_4100.cfg"},
      {"C 1 0\n", 0, nullptr},
  };
  for (const Case& c : cases) {
    lines.clear();
    // Each case needs a fresh model, or a frame declared by an earlier text would still be in
    // place.
    model.Reset(kListenPort, 1);
    EXPECT_FALSE(ReadCards(c.text)) << c.text;
    if (c.line) {
      EXPECT_EQ(Count(c.level, c.line), 1) << c.text;
    }
  }
}

TEST_F(HybridCardsFileTest, UnexpectedSecondFrameCarriesFrameTwoInCodes) {
  // The second F line is logged as an error, yet the read succeeds and the section after it
  // belongs to frame 2. The card still fills port 1; only the frame bits of the code differ.
  ASSERT_TRUE(ReadCards("F 3432\nF 3432\nS IN\nC 1 0\nEND\n"));
  EXPECT_EQ(Count(kErrors, "Frame ID: 4100 Unexpected Frame num: 2 in HybridCards_4100.cfg, type: 3432"), 1);
  EXPECT_EQ(FrameOf(model.SourcePort(1)->video.code), 2u);
}

// Input slot 1 HYBRID (ports 1-8, 9 invalid), slot 2 STANDARD (10-18); output slot 1 STANDARD
// (destinations 1-18), slot 2 HYBRID (19-26, 27 invalid, 28-35). The free source is port 1.
class HybridPortsFileTest : public HybridModelFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(ReadCards("F 3432\nS IN\nC 1 3\nC 2 0\nEND\nS OUT\nC 1 0\nC 2 3\nEND\n")); }
};

TEST_F(HybridPortsFileTest, CorePairsEnterTheirMaps) {
  // The designation is the flag value: 2 for a disembedder, 1 for a re-embedder. Each OUT line
  // comes before its IN line because the IN line is checked against the tie that the output port
  // already holds.
  ASSERT_TRUE(ReadPorts("OUT 3 2 5\nIN 5 2 3\nOUT 19 1 12\nIN 12 1 19\n"));
  // The key is the destination port, 3, and not the source it is tied to. No crosspoint has been
  // reported yet, so the carried source is kNoSource.
  EXPECT_EQ(model.disembedders, (std::map<std::uint32_t, std::uint32_t>{{3, kNoSource}}));
  ASSERT_EQ(model.reEmbedders.count(19), 1u);
  EXPECT_EQ(model.reEmbedders.at(19).video, kNoSource);
  EXPECT_EQ(model.reEmbedders.at(19).audio, std::vector<std::uint32_t>(16, kNoSource));
  EXPECT_EQ(model.DestPort(3)->flags, HSF_DISEMBEDDER);
  EXPECT_EQ(model.SourcePort(5)->tiedTo, 3u);
  EXPECT_EQ(Count(kSystemEvents, "ReadInHybridPortConfigFile: Added port [3] tied to [5] to DisEmbedder Map."), 1);
  EXPECT_EQ(Count(kSystemEvents, "ReadInHybridPortConfigFile: Added port [19] tied to [12] to ReEmbedder Map."), 1);
  // The log lines checked above do not rule out extra complaints; this loop does.
  for (const auto& [level, text] : lines) EXPECT_NE(level, kWarnings) << text;
}

TEST_F(HybridPortsFileTest, RejectedLinesLogAndLeaveTheMaps) {
  struct Case {
    const char* line;
    int level;
    const char* text;
  };
  // Each line breaks one rule against the cards from SetUp. Destination 3 and source 12 are
  // STANDARD, destination 19 and source 5 are HYBRID, 27 and 9 are invalid, and 1 is the free
  // source. Tied-to port 600 lies past the 576 inputs, and designation 3 sets both core bits at
  // once.
  const Case cases[] = {
      {"OUT 2000 2 5", kWarnings, "ReadInHybridPortConfigFile: Output Port [2000] Out of range!"},
      {"OUT 27 2 5", kWarnings, "ReadInHybridPortConfigFile: Output Port [27] Invalid!"},
      {"OUT 3 2", kWarnings, "Port not 'Tied-To' another port - INVALID!"},
      {"OUT 3 2 600", kWarnings, "ReadInHybridPortConfigFile: Tied-To Port [600] Out of range!"},
      {"OUT 3 2 9", kWarnings, "ReadInHybridPortConfigFile: Tied-To Port [9] Invalid!"},
      {"OUT 3 1 12", kWarnings, "ReadInHybridPortConfigFile: Wrong type of port [3] for embedder output - needs to be Hybrid!"},
      {"OUT 19 1 5", kWarnings, "ReadInHybridPortConfigFile: Wrong type of port [5] for embedder 'Tied To' - needs to be STANDARD!"},
      {"OUT 19 2 5", kWarnings, "ReadInHybridPortConfigFile: Wrong type of port [19] for disembedder output - needs to be Standard!"},
      {"OUT 3 2 12", kWarnings, "ReadInHybridPortConfigFile: Wrong type of port [12] for disembedder 'Tied To' - needs to be Hybrid!"},
      {"OUT 3 3 5", kWarnings, "Missing 'Special' designation!"},
      {"OUT 3 2 1", kErrors, "ReadInHybridPortConfigFile: Core Disembedder:3 TiedTo FreeSource:1 CANNOT be used. IGNORING"},
      {"IN 0 2 3", kWarnings, "ReadInHybridPortConfigFile: Input Port [0] Out of range!"},
      {"IN 1 2 3", kErrors, "ReadInHybridPortConfigFile: Core Disembedder Input Port [1] is FreeSource. CANNOT be used. IGNORING"},
      {"IN 9 2 3", kWarnings, "ReadInHybridPortConfigFile: Input Port [9] Invalid!"},
      {"IN 12 2 3", kWarnings, "ReadInHybridPortConfigFile: Wrong type of port [12] for disembedder input - needs to be Hybrid!"},
      {"IN 5 1 19", kWarnings, "ReadInHybridPortConfigFile: Wrong type of port [5] for embedder input - needs to be Standard!"},
      {"IN 5 2 3", kWarnings, "ReadInHybridPortConfigFile:Port[5] doesn't match OutputPort[3].TiedTo[0]-Check File!"},
      {"EO OUT 3", kWarnings, "ReadInHybridPortConfigFile: EO 'Output' Port [3] not valid entry! -only srcs!"},
      {"EO OUT 5000", kWarnings, "ReadInHybridPortConfigFile: EO Output Port [5000] Out of range!"},
      {"FEO", kWarnings, "ReadInHybridPortConfigFile: EO Type Lacking Direction (IN)"},
      {"TL UP 3", kWarnings, "ReadInHybridPortConfigFile: TL Type Lacking Direction (IN or OUT)"},
      {"VO OUT 5000", kWarnings, "ReadInHybridPortConfigFile: VO Output Port [5000] Out of range!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    lines.clear();
    // The model is shared by all the cases. A tie left by an earlier OUT line would change the
    // result of a later IN line: "IN 5 2 3" is expected to find TiedTo[0].
    for (HSDestPort& p : model.outputPorts) p.flags = 0, p.tiedTo = 0;
    // The result is not checked, because a text without an OUT line makes the read fail whatever
    // else it holds.
    ReadPorts(c.line);
    EXPECT_EQ(Count(c.level, c.text), 1);
    EXPECT_TRUE(model.disembedders.empty());
    EXPECT_TRUE(model.reEmbedders.empty());
  }
  EXPECT_EQ(model.DestPort(3)->flags, 0);  // the free-source pair gave up its designation
}

TEST_F(HybridPortsFileTest, DesignationsAndSettings) {
  ASSERT_TRUE(ReadPorts("TL OUT 7\nOUT 7 2 6\nVO OUT 8\nTL IN 9\nFEO IN 10\nCHANNELS 0\nCHANNELS 17\n"
                        "USE_EFFECTIVE_STATUS no\n"));
  EXPECT_EQ(model.DestPort(7)->flags, HSF_DISEMBEDDER);  // the OUT line replaced the TL bit
  EXPECT_EQ(model.DestPort(8)->flags, HSF_VO);
  EXPECT_EQ(model.SourcePort(9)->flags, HSF_TL);  // set even on an invalid port, with a warning
  EXPECT_EQ(Count(kWarnings, "ReadInHybridPortConfigFile: TL Input Port [9] Invalid!"), 1);
  // FEO sets the same bit as EO, and the log line calls it EO as well.
  EXPECT_EQ(model.SourcePort(10)->flags, HSF_EO);
  EXPECT_EQ(Count(kSystemEvents, "ReadInHybridPortConfigFile: EO Input Port [10] Set"), 1);
  // 17 is outside 1 to 16 and falls back to the default of 16.
  EXPECT_EQ(model.configuredChannels, 16u);
  EXPECT_EQ(Count(kWarnings, "ReadInHybridPortConfigFile: CHANNELS value not valid(1-16): 17 -Using Default:16"), 1);
  EXPECT_FALSE(model.useEffectiveStatus);
  ASSERT_TRUE(ReadPorts("OUT 3 2 5\nCHANNELS 8\nUSE_EFFECTIVE_STATUS off\n"));
  EXPECT_EQ(model.configuredChannels, 8u);
  EXPECT_EQ(model.config[kConfiguredChannels], 8u);
  // "off" does not count as "no": the setting was false after the first file and is true after
  // this one.
  EXPECT_TRUE(model.useEffectiveStatus);
  EXPECT_FALSE(ReadPorts("IN 5 2 3\nCHANNELS 4\n"));  // a file without an OUT line fails
}

TEST_F(HybridModelFixture, ConfigFilesAreReadFromTheConfigurationFolder) {
  const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "hybrid-config-root";
  // A folder left by an earlier run could contain a ports file, and the read expected to fail
  // below would then succeed.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "drives/c/quorvex");
  ::setenv("LX_INSTALL_ROOT", root.c_str(), 1);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the reader opens it.
  std::ofstream(root / "drives/c/quorvex/HybridCards_4100.cfg") << "F 3108\nS IN\nC 1 3\nEND\n";
  EXPECT_TRUE(ReadInHybridCardsConfigFile(model));
  EXPECT_EQ(model.SourcePort(1)->kind, HYBRID);
  // Only the cards file was written, so opening the ports file has to fail.
  EXPECT_FALSE(ReadInHybridPortConfigFile(model));
  const std::string expected = "4100Unable to open file, " + (root / "drives/c/quorvex/HybridPorts_4100.cfg").string() + "!";
  // Compares level and text together. int{kErrors} gives the pair the element type that std::count
  // needs to match.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::make_pair(int{kErrors}, expected)), 1);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace lx::hybrid::test
