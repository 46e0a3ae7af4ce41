// The SW-P-08 envelope and both dialects' checksums, and the reassembly of a byte stream that
// must find the same messages however it is cut.
#include <gtest/gtest.h>

#include "Utilities/SwpProtocol/SwpFraming.h"

namespace {

using lx::swp::Bytes;

std::vector<Bytes> FeedP8(const std::vector<Bytes>& reads) {
  lx::swp::P8StreamReassembler reassembler;
  std::vector<Bytes> found;
  for (const Bytes& read : reads) reassembler.Feed(read, [&](Bytes m) { found.push_back(std::move(m)); });
  return found;
}

std::vector<Bytes> FeedP2(const std::vector<Bytes>& reads) {
  lx::swp::P2StreamReassembler reassembler;
  std::vector<Bytes> found;
  for (const Bytes& read : reads) reassembler.Feed(read, [&](Bytes m) { found.push_back(std::move(m)); });
  return found;
}

TEST(SwpFraming, AFrameCarriesCountAndChecksumAndDoublesEveryDle) {
  EXPECT_EQ(lx::swp::BuildP8Frame(Bytes{0x02, 0x00, 0x05, 0x00, 0x03}),
            (Bytes{0x10, 0x02, 0x02, 0x00, 0x05, 0x00, 0x03, 0x05, 0xF1, 0x10, 0x03}));
  // The DLE in the data is doubled and counted once; a checksum that is itself DLE is doubled.
  const Bytes framed = lx::swp::BuildP8Frame(Bytes{0x02, 0x00, 0x10, 0x00, 0x03});
  EXPECT_EQ(framed, (Bytes{0x10, 0x02, 0x02, 0x00, 0x10, 0x10, 0x00, 0x03, 0x05, 0xE6, 0x10, 0x03}));
  EXPECT_EQ(lx::swp::BuildP8Frame(Bytes{0x01, 0x00, 0x00, 0xEB}),
            (Bytes{0x10, 0x02, 0x01, 0x00, 0x00, 0xEB, 0x04, 0x10, 0x10, 0x10, 0x03}));
}

TEST(SwpFraming, TheChecksumTestReadsTheCountWhereTheCommandPutsIt) {
  struct Case {
    const char* what;
    Bytes payload;
    bool passes;
  } cases[] = {
      {"connect", {0x02, 0x00, 0x05, 0x00, 0x03, 0x05, 0xF1}, true},
      {"connect, wrong checksum", {0x02, 0x00, 0x05, 0x00, 0x03, 0x05, 0xF2}, false},
      {"connect, count at its place lies", {0x02, 0x00, 0x05, 0x00, 0x03, 0x04, 0xF2}, false},
      {"interrogate", {0x01, 0x00, 0x00, 0x05, 0x04, 0xF6}, true},
      {"interrogate cut short", {0x01, 0x00, 0x00}, false},
      {"dual status request: count second to last", {0x08, 0x01, 0xF7}, true},
      {"all names, count at 3", {0x64, 0x00, 0x01, 0x03, 0x98}, true},
      {"count beyond the payload", {0x30, 0x09, 0x00}, false},
      {"one byte", {0x08}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(lx::swp::CheckP8Checksum(c.payload), c.passes) << c.what;
}

TEST(SwpFraming, TheP2ChecksumIsSevenBitsAtThePlaceOfTheCommand) {
  // 0xFF 0x02 mult d s checksum: -(0x00 + 0x05 + 0x03 + 0x02) mod 128 = 0x76.
  EXPECT_TRUE(lx::swp::CheckP2Message(Bytes{0xFF, 0x02, 0x00, 0x05, 0x03, 0x76}));
  EXPECT_FALSE(lx::swp::CheckP2Message(Bytes{0xFF, 0x02, 0x00, 0x05, 0x03, 0x77}));
  EXPECT_TRUE(lx::swp::CheckP2Message(Bytes{0xFF, 0x01, 0x00, 0x05, 0x7A}));
  // Command 7 has its checksum at 3; command 10 after its list of pairs.
  EXPECT_TRUE(lx::swp::CheckP2Message(Bytes{0xFF, 0x07, 0x09, 0x70}));
  EXPECT_TRUE(lx::swp::CheckP2Message(Bytes{0xFF, 0x0A, 0x01, 0x00, 0x00, 0x75}));
  EXPECT_FALSE(lx::swp::CheckP2Message(Bytes{0xFF, 0x0A, 0x7F, 0x00}));  // the list is not there
  EXPECT_FALSE(lx::swp::CheckP2Message(Bytes{0xFF, 0x02, 0x00}));
  EXPECT_EQ(lx::swp::P2Checksum(Bytes{0xFF}, 1), 0);
}

TEST(SwpFraming, AFrameSplitAnywhereIsFoundOnceAsItsPayload) {
  const Bytes line{0x00, 0x00, 0x10, 0x02, 0x02, 0x00, 0x10, 0x10, 0x00, 0x03, 0x05, 0xE6, 0x10, 0x03};
  const Bytes payload{0x02, 0x00, 0x10, 0x00, 0x03, 0x05, 0xE6};
  for (std::size_t cut = 0; cut <= line.size(); ++cut) {
    const auto found = FeedP8({Bytes(line.begin(), line.begin() + cut), Bytes(line.begin() + cut, line.end())});
    ASSERT_EQ(found.size(), 1u) << "cut at " << cut;
    EXPECT_EQ(found[0], payload) << "cut at " << cut;
  }
  // Byte by byte too, with an acknowledgement on each side.
  std::vector<Bytes> single{{0x10}, {0x06}};
  for (std::uint8_t b : line) single.push_back({b});
  single.push_back({0x10});
  single.push_back({0x15});
  const auto found = FeedP8(single);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], (Bytes{0x10, 0x06}));
  EXPECT_EQ(found[1], payload);
  EXPECT_EQ(found[2], (Bytes{0x10, 0x15}));
}

TEST(SwpFraming, OddDlePairsAndRunawayFramesFollowTheStreamRules) {
  // Inside a frame a DLE before anything but DLE or ETX is a payload byte, and its follower
  // counts on its own (here a DLE that then doubles with the next one).
  EXPECT_EQ(FeedP8({{0x10, 0x02, 0x01, 0x10, 0x07, 0x10, 0x10, 0x10, 0x03}}),
            (std::vector<Bytes>{{0x01, 0x10, 0x07, 0x10}}));
  // DLE DLE STX outside a frame still begins one.
  EXPECT_EQ(FeedP8({{0x10, 0x10, 0x02, 0x08, 0x01, 0xF7, 0x10, 0x03}}), (std::vector<Bytes>{{0x08, 0x01, 0xF7}}));
  // A frame that never ends is dropped once it outgrows the carry; the next frame is found.
  Bytes runaway{0x10, 0x02};
  runaway.resize(runaway.size() + lx::swp::kMaxCarry + 5, 0x41);
  EXPECT_EQ(FeedP8({runaway, {0x10, 0x02, 0x08, 0x01, 0xF7, 0x10, 0x03}}), (std::vector<Bytes>{{0x08, 0x01, 0xF7}}));
}

TEST(SwpFraming, P2MessagesAreCutByTheirCommandsLength) {
  EXPECT_EQ(FeedP2({{0xFF}, {0x01, 0x00, 0x05, 0x7A}}), (std::vector<Bytes>{{0xFF, 0x01, 0x00, 0x05, 0x7A}}));
  EXPECT_EQ(FeedP2({{0x33, 0xFF, 0x02, 0x00}, {0x05, 0x03, 0x76, 0xFF, 0x01, 0x00, 0x05, 0x7A, 0xFF}}),
            (std::vector<Bytes>{{0xFF, 0x02, 0x00, 0x05, 0x03, 0x76}, {0xFF, 0x01, 0x00, 0x05, 0x7A}}));
}

}  // namespace
