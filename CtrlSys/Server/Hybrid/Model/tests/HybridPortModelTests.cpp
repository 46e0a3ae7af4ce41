#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <utility>
#include <vector>

#include "Server/Hybrid/Model/tests/HybridModelFixture.h"

namespace lx::hybrid::test {
namespace {

TEST(HybridFrameTypes, SlotsMapToInternalSlotsAndHighBlocks) {
  struct Case {
    std::uint32_t frameType, slot, side, internal;
  };
  const Case cases[] = {
      {3432, 1, kOutputSide, 1},   {3432, 9, kOutputSide, 17},  {3432, 33, kOutputSide, 9},
      {3432, 40, kOutputSide, 16}, {3432, 64, kOutputSide, 64}, {3432, 17, kInputSide, 33},
      {3432, 33, kInputSide, 17},  {3433, 20, kOutputSide, 36}, {3210, 20, kOutputSide, 20},
      {3432, 0, kInputSide, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SlotToInternalSlot(c.frameType, c.slot, c.side), c.internal) << c.frameType << " slot " << c.slot;
  }
  EXPECT_TRUE(IsHighBlockSlot(3432, 8, kOutputSide));
  EXPECT_FALSE(IsHighBlockSlot(3432, 16, kOutputSide));
  EXPECT_TRUE(IsHighBlockSlot(3432, 63, kOutputSide));
  EXPECT_TRUE(IsHighBlockSlot(3432, 16, kInputSide));
  EXPECT_FALSE(IsHighBlockSlot(3432, 8, kInputSide));
  EXPECT_TRUE(IsHighBlockSlot(3433, 48, kOutputSide));
  EXPECT_FALSE(IsHighBlockSlot(3108, 10, kOutputSide));
  EXPECT_FALSE(FindFrameDimensions(3000).has_value());
}

// The crosspoint updates keep each destination once, in order, and a set drops only what it holds.
TEST(HybridDestinationSet, KeepsEachNumberOnceInAscendingOrder) {
  DestinationSet set{7, 3, 7};
  EXPECT_EQ(std::vector<std::uint32_t>(set.begin(), set.end()), (std::vector<std::uint32_t>{3, 7}));
  EXPECT_TRUE(set.insert(5));
  EXPECT_FALSE(set.insert(5));
  EXPECT_EQ(set.erase(4), 0u);
  EXPECT_EQ(set.erase(3), 1u);
  EXPECT_EQ(set.count(3), 0u);
  EXPECT_EQ(set.count(7), 1u);
  EXPECT_EQ(set, (DestinationSet{5, 7}));
  EXPECT_EQ(set.erase(5) + set.erase(7), 2u);
  EXPECT_TRUE(set.empty());
}

// A frame session sized anew starts from zero entries, whatever the last one entered, in the
// block it kept or a new one; an invalid port's 16 entries read as its channels until written.
TEST(HybridAudioChannelTable, AssignLeavesOnlyZeroEntriesAndInvalidPortsReadAsTheirChannels) {
  AudioChannelTable table;
  table.Assign(40);
  table[3] = {5, HYBRID, 9, 2};
  table.EnterInvalidPort(17, 7, UNKNOWN);
  table[18].routerPort = 12;
  EXPECT_EQ(table[3], (HSAudioChannelEntry{5, HYBRID, 9, 2}));
  EXPECT_EQ(table[16], (HSAudioChannelEntry{kInvalidKind, UNKNOWN, 7, 1}));
  EXPECT_EQ(table[18], (HSAudioChannelEntry{12, UNKNOWN, 7, 3}));
  EXPECT_EQ(table[31], (HSAudioChannelEntry{kInvalidKind, UNKNOWN, 7, 16}));
  EXPECT_EQ(table[39], HSAudioChannelEntry{});  // the last group, of 8
  EXPECT_TRUE(table.IsGroupStart(1));
  EXPECT_FALSE(table.IsGroupStart(18));
  EXPECT_FALSE(table.IsGroupStart(33));  // its group would end past the table
  table.EnterInvalidPort(1, 8, HYBRID);  // never read before the table is sized again
  for (const std::size_t size : {std::size_t{40}, std::size_t{6}}) {
    table.Clear();
    EXPECT_EQ(table.size(), 0u);
    table.Assign(size);
    ASSERT_EQ(table.size(), size);
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i], HSAudioChannelEntry{}) << size << ": " << i;
  }
}

// A port's channels are made when first read, from the record and numbering it was built with; a
// copy made before then makes the same, and building the port again drops what the old channels held.
TEST(HybridPortChannels, AreMadeOnFirstReadFromThePortsNumbering) {
  PortChannels<HSDestChannel> audio;
  audio.Assign(3, HSDestChannel{'A', 0, 2, 0, kNoSource, 77}, 100, 0x400);
  const PortChannels<HSDestChannel> copy = audio;
  EXPECT_EQ(audio.size(), 3u);
  const PortChannels<HSDestChannel>* const both[] = {&audio, &copy};
  for (const PortChannels<HSDestChannel>* channels : both) {
    std::vector<std::uint32_t> numbers, codes;
    for (const HSDestChannel& c : *channels) {
      numbers.push_back(c.number);
      codes.push_back(c.code);
      EXPECT_EQ(c.changeTime, 77u);
      EXPECT_EQ(c.source, kNoSource);
    }
    EXPECT_EQ(numbers, (std::vector<std::uint32_t>{100, 101, 102}));
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{0x401, 0x402, 0x403}));
  }
  audio[1].source = 9;
  PortChannels<HSDestChannel> moved = std::move(audio);
  EXPECT_EQ(moved[1].source, 9u);
  moved.Assign(2, HSDestChannel{}, 200, 0);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[1].source, kNoSource);
  EXPECT_EQ(moved[1].number, 201u);
}

// Threads that read a port's channels or table entries first at the same time all find the one
// set of records.
TEST(HybridPortChannels, ThreadsReadingFirstFindOneBuild) {
  PortChannels<HSChannel> audio;
  audio.Assign(64, HSChannel{}, 40001, 0);
  AudioChannelTable table;
  table.Assign(32);
  table.EnterInvalidPort(17, 5, UNKNOWN);
  const AudioChannelTable& entries = table;
  std::vector<std::pair<const HSChannel*, const HSAudioChannelEntry*>> seen(8);
  std::latch start(static_cast<std::ptrdiff_t>(seen.size()));
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    readers.emplace_back([&audio, &entries, &seen, &start, t] {
      start.arrive_and_wait();  // all read at once
      seen[t] = {&audio[63], &entries[20]};
    });
  }
  for (std::thread& reader : readers) reader.join();
  for (const auto& [channel, entry] : seen) {
    EXPECT_EQ(channel, &audio[63]);
    EXPECT_EQ(entry, &entries[20]);
  }
  EXPECT_EQ(audio[63].number, 40064u);
  EXPECT_EQ(entries[20], (HSAudioChannelEntry{kInvalidKind, UNKNOWN, 5, 5}));
}

using HybridPortModelTest = HybridModelFixture;

TEST_F(HybridPortModelTest, HybridOutputCardInHighAndLowBlocksOfDoubleCardFrame) {
  ASSERT_TRUE(ReadCards("F 3432\nS OUT\nC 9 3\nC 33 3\nEND\n"));
  // Slot 33: internal slot 9, block 8, a high block: one invalid port first in each block.
  EXPECT_EQ(model.DestPort(145)->kind, kInvalidKind);
  for (std::uint32_t port = 146; port <= 153; ++port) EXPECT_EQ(model.DestPort(port)->kind, HYBRID) << port;
  EXPECT_EQ(model.DestPort(154)->kind, kInvalidKind);
  for (std::uint32_t port = 155; port <= 162; ++port) EXPECT_EQ(model.DestPort(port)->kind, HYBRID) << port;
  const std::uint32_t first = 8 * 288;  // the card's first router audio output, less one
  EXPECT_EQ(model.FindAudioDest(model.DestPort(146)->audio[0].number)->routerPort, static_cast<int>(first + 17));
  EXPECT_EQ(model.FindAudioDest(model.DestPort(153)->audio[15].number)->routerPort, static_cast<int>(first + 144));
  EXPECT_EQ(model.FindAudioDest(model.DestPort(155)->audio[0].number)->routerPort, static_cast<int>(first + 144 + 17));
  // Each HYBRID port of the second block has a code of its own, and all carry the 18-port mark.
  EXPECT_EQ((model.DestPort(155)->code >> 11) & 0x1f, 11u);
  EXPECT_EQ((model.DestPort(162)->code >> 11) & 0x1f, 18u);
  EXPECT_TRUE(model.DestPort(155)->code & kCodeDoubleCard);
  // Slot 9: internal slot 17, block 16, a low block.
  for (std::uint32_t port = 289; port <= 296; ++port) EXPECT_EQ(model.DestPort(port)->kind, HYBRID) << port;
  EXPECT_EQ(model.DestPort(297)->kind, kInvalidKind);
  EXPECT_EQ(model.config[kHybridOutputPorts], 32u);
  EXPECT_EQ(model.config[kHybridOutputCards], 2u);
  EXPECT_EQ(model.config[kBadOutputCards], 62u);
}

TEST_F(HybridPortModelTest, MadiCardTranslatesOnlyItsMadiChannels) {
  // Slot 1 holds a MADI ONE card, read again as HYBRID: the router audio inputs that the MADI
  // channels took keep their first HS number.
  ASSERT_TRUE(ReadCards("F 3432\nS IN\nC 1 1\nC 1 3\nC 2 1\nEND\n"));
  const HSSourcePort& standardOfMadi = *model.SourcePort(10);  // slot 2, low block: ports 10-17 STANDARD
  EXPECT_EQ(standardOfMadi.kind, STANDARD);
  EXPECT_EQ(model.FindAudioSource(standardOfMadi.audio[0].number)->routerPort, kInvalidKind);
  EXPECT_EQ(model.FindAudioSource(standardOfMadi.audio[0].number)->cardType, MADI_ONE);
  const HSSourcePort& madi = *model.SourcePort(18);
  ASSERT_EQ(madi.kind, MADI_ONE);
  ASSERT_EQ(madi.audio.size(), 64u);
  EXPECT_EQ(madi.audio[0].number, 40000u + 145);
  EXPECT_EQ(model.FindAudioSource(40145)->routerPort, 145);
  EXPECT_EQ(model.FindAudioSource(40145)->channel, 1u);
  EXPECT_TRUE(madi.video.code & kCodeInvalid);  // a MADI port carries no video
  EXPECT_EQ(model.FindAudioSource(145 + 128)->port, kNone);  // the block's unused numbers
  EXPECT_EQ(model.aInRtrToHs.at(1), 40001u);
  EXPECT_EQ(model.aInRtrToHs.at(100), 100u);  // beyond the MADI channels the HYBRID card's own
}

TEST_F(HybridPortModelTest, SecondFrameOf3433NumbersAfterTheFirst) {
  ASSERT_TRUE(ReadCards("F 3433\nS IN\nC 1 0\nEND\nF 3433\nS IN\nC 1 3\nEND\n"));
  EXPECT_EQ(Count(kSystemEvents, "Frame ID: 4100 Second Frame Found!"), 1);
  const HSSourcePort& port = *model.SourcePort(577);
  EXPECT_EQ(port.kind, HYBRID);
  EXPECT_EQ(port.audio[0].number, 9217u);
  EXPECT_EQ(FrameOf(port.video.code), 2u);
  EXPECT_EQ(SlotByteOf(port.video.code), 0u);
  EXPECT_EQ(model.FindAudioSource(9217)->routerPort, 64 * 144 + 1);
  EXPECT_TRUE(model.cardMap.count(128));
  EXPECT_EQ(FrameOf(model.SourcePort(1)->video.code), 1u);
}

TEST_F(HybridPortModelTest, UnknownCardTypeAtTranslationYieldsNoRouterPort) {
  model.frameType = 3432;
  EXPECT_EQ(model.TranslateToRTRAudioPort(0, 1, 5, 7, false), kInvalidKind);
  EXPECT_EQ(Count(kWarnings, "TranslateToRTRAudioPort: unknown card type: 7"), 1);
  EXPECT_EQ(model.TranslateToRTRAudioPort(0, 1, 129, HYBRID, false), kInvalidKind);  // the ninth port's numbers
}

}  // namespace
}  // namespace lx::hybrid::test
