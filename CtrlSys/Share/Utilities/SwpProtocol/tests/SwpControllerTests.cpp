// The controller's requests byte for byte, and the router's reports decoded, including reports
// that state more entries than they carry.
#include <gtest/gtest.h>

#include "Utilities/SwpProtocol/SwpController.h"

namespace {

using namespace lx::swp;

// The fields are the combined matrix/level byte, the matrix, the level and the extended flag. The
// general form sends the byte, the extended form sends the two numbers: {0, 0, 15, true} goes out
// as 0x00 0x0F.
constexpr MatrixLevel kGeneral{0x00, 0, 0, false};

// In the general form the multiplier holds the parts above 127. 199 is 1 * 128 + 0x47 and 299 is 2
// * 128 + 0x2B, which gives 0x12 0x47 0x2B. The P2 checksum over 0x02, 0x12, 0x47 and 0x2B (sum
// 134) is 256 - 134 = 0x7A. The extended form sends two bytes per number, high byte first, so 1500
// is 0x05 0xDC.
TEST(SwpController, RequestsAreBuiltByteForByte) {
  struct Case {
    const char* what;
    std::optional<Bytes> built;
    Bytes expected;
  } cases[] = {
      {"P2 interrogate of the first destination", BuildP2Interrogate(0), {0xFF, 0x01, 0x00, 0x00, 0x7F}},
      {"P2 connect 199 <- 299", BuildP2Connect(199, 299), {0xFF, 0x02, 0x12, 0x47, 0x2B, 0x7A}},
      {"P8 interrogate: checksum F6", BuildP8Interrogate(kGeneral, 5),
       {0x10, 0x02, 0x01, 0x00, 0x00, 0x05, 0x04, 0xF6, 0x10, 0x03}},
      {"P8 connect 199 <- 299 on matrix 1 level 2", BuildP8Connect({0x12, 1, 2, false}, 199, 299),
       {0x10, 0x02, 0x02, 0x12, 0x12, 0x47, 0x2B, 0x05, 0x63, 0x10, 0x03}},
      {"P8 DLE in the data goes doubled", BuildP8Interrogate(kGeneral, 16),
       {0x10, 0x02, 0x01, 0x00, 0x00, 0x10, 0x10, 0x04, 0xEB, 0x10, 0x03}},
      {"P8 extended connect 1500 <- 2", BuildP8Connect({0, 0, 15, true}, 1500, 2),
       {0x10, 0x02, 0x82, 0x00, 0x0F, 0x05, 0xDC, 0x00, 0x02, 0x07, 0x85, 0x10, 0x03}},
      {"P8 extended tally dump request", BuildP8TallyDumpRequest({0, 1, 16, true}),
       {0x10, 0x02, 0x95, 0x01, 0x10, 0x10, 0x03, 0x57, 0x10, 0x03}},
      {"protect connect by device 300", BuildP8ProtectMessage(kP8ProtectConnect, 0, 2, 130, 300),
       {0x10, 0x02, 0x0C, 0x02, 0x12, 0x02, 0x2C, 0x05, 0xAD, 0x10, 0x03}},
      {"protect interrogate on level 16 goes extended", BuildP8ProtectMessage(kP8ProtectInterrogate, 0, 16, 3, 9),
       {0x10, 0x02, 0x8A, 0x00, 0x10, 0x10, 0x00, 0x03, 0x05, 0x5E, 0x10, 0x03}},
      {"protect dump request from destination 256", BuildP8ProtectMessage(kP8ProtectTallyDumpRequest, 0, 1, 256, 0),
       {0x10, 0x02, 0x13, 0x01, 0x01, 0x00, 0x04, 0xE7, 0x10, 0x03}},
  };
  for (const Case& c : cases) {
    // The optional must be known to hold a value before the next line dereferences it, so a
    // builder that gives nothing ends the test here.
    ASSERT_TRUE(c.built) << c.what;
    EXPECT_EQ(*c.built, c.expected) << c.what;
  }
}

// Three multiplier bits and seven low bits reach 7 * 128 + 127 = 1023, so 1024 is the first number
// the general form cannot hold.
TEST(SwpController, NumbersTheFormCannotCarryBuildNothing) {
  EXPECT_FALSE(BuildP2Interrogate(1024));
  EXPECT_FALSE(BuildP2Connect(5, 1024));
  EXPECT_FALSE(BuildP8Connect(kGeneral, 1024, 1));
  // Extended numbers take two bytes, which makes 0x10000 the first one too large.
  EXPECT_FALSE(BuildP8Interrogate({0, 0, 0, true}, 0x10000));
  EXPECT_FALSE(BuildP8ProtectMessage(kP8ProtectConnect, 0, 0, 1, 1024)) << "device above 1023";
  EXPECT_FALSE(BuildP8ProtectMessage(kP8ProtectConnect, 256, 0, 1, 1)) << "matrix above 255";
}

// Makes what a decoder receives once the envelope is off: the data, its count and the checksum,
// with no DLE doubled. The count is taken before it is appended, so it leaves itself out, and the
// checksum comes last because it covers the count too.
Bytes Payload(Bytes data) {
  data.push_back(static_cast<std::uint8_t>(data.size()));
  data.push_back(P8Checksum(data));
  return data;
}

TEST(SwpController, CrosspointReportsDecodeBothForms) {
  // 0x12 first splits into matrix 1 and level 2. The second 0x12 is the multiplier: 1 * 128 + 71 =
  // 199 and 2 * 128 + 43 = 299.
  const auto general = DecodeP8Report(Payload({0x04, 0x12, 0x12, 0x47, 0x2B}));
  ASSERT_TRUE(general);
  EXPECT_EQ(std::tie(general->matrix, general->level, general->destination, general->source),
            std::make_tuple(1u, 2u, 199u, 299u));
  const auto extended = DecodeP8Report(Payload({0x83, 0x01, 0x10, 0x05, 0xDC, 0x00, 0x02}));
  ASSERT_TRUE(extended);
  EXPECT_EQ(std::tie(extended->matrix, extended->level, extended->destination, extended->source),
            std::make_tuple(1u, 16u, 1500u, 2u));
  // With count and checksum this payload has six bytes, one fewer than the command, matrix, level
  // and two two-byte numbers need.
  EXPECT_FALSE(DecodeP8Report(Payload({0x83, 0x01, 0x10, 0x05}))) << "too short for its fields";
  const P2Message tally = BuildP2CrosspointMessage(kP2Tally, 199, 299);
  const auto p2 = DecodeP2Report(tally);
  ASSERT_TRUE(p2);
  EXPECT_EQ(std::tie(p2->destination, p2->source), std::make_tuple(199u, 299u));
}

TEST(SwpController, DumpsStopAtTheEndOfTheMessage) {
  struct Case {
    const char* what;
    Bytes payload;
    std::uint32_t matrix, level, first;
    std::vector<std::uint32_t> sources;
  } cases[] = {
      {"one-byte numbers", Payload({0x16, 0x01, 3, 10, 5, 6, 7}), 0, 1, 10, {5, 6, 7}},
      {"two-byte numbers, count past the data", Payload({0x17, 0x20, 9, 0x01, 0x00, 0x00, 0x05, 0x01, 0x2C}), 2, 0, 256,
       {5, 300}},
      {"extended", Payload({0x97, 0x01, 0x10, 1, 0x00, 0x07, 0x00, 0x09}), 1, 16, 7, {9}},
  };
  for (const Case& c : cases) {
    const auto dump = DecodeP8CrosspointDump(c.payload);
    ASSERT_TRUE(dump) << c.what;
    EXPECT_EQ(std::tie(dump->matrix, dump->level, dump->firstDestination, dump->sources),
              std::tie(c.matrix, c.level, c.first, c.sources))
        << c.what;
  }
  // A dump built by the router's side reads back the same.
  const std::uint16_t sources[] = {4, 1200};
  const Bytes frame = BuildP8TallyDump(0x01, 40, 2, sources, false);
  P8StreamReassembler reassembler;
  Bytes payload;
  // The decoder wants the bare payload, so the reassembler first takes off the envelope and undoes
  // any doubled DLE.
  reassembler.Feed(frame, [&](Bytes message) { payload = std::move(message); });
  const auto dump = DecodeP8CrosspointDump(payload);
  ASSERT_TRUE(dump);
  EXPECT_EQ(dump->firstDestination, 40u);
  EXPECT_EQ(dump->sources, (std::vector<std::uint32_t>{4, 1200}));
}

TEST(SwpController, ProtectReportsDecodeStatesAndDevices) {
  // State byte 0x21 keeps 1 after the cut to two bits. Multiplier 0x12 gives destination 1 * 128 +
  // 2 = 130 and device 2 * 128 + 44 = 300.
  const auto tally = DecodeP8ProtectReport(Payload({0x0B, 0x02, 0x21, 0x12, 0x02, 0x2C}));
  ASSERT_TRUE(tally);
  ASSERT_EQ(tally->records.size(), 1u);
  EXPECT_FALSE(tally->dump);
  EXPECT_EQ(tally->records[0].state, 1u) << "only bits 0 and 1 of the state byte";
  EXPECT_EQ(tally->records[0].destination, 130u);
  EXPECT_EQ(tally->records[0].device, 300u);
  const auto extended = DecodeP8ProtectReport(Payload({0x8D, 0x00, 0x10, 0x01, 0x05, 0xDC, 0x03, 0xFF}));
  ASSERT_TRUE(extended);
  EXPECT_EQ(extended->level, 16u);
  EXPECT_EQ(extended->records[0].destination, 1500u);
  EXPECT_EQ(extended->records[0].device, 1023u);
  // A dump entry packs state and device into two bytes: 0x13 0x02 is state 1 in the upper half of
  // the first byte and device 0x302 in the bits below. The lone 0x10 is followed by the count
  // byte, which must not complete it to a third entry.
  const auto dump = DecodeP8ProtectReport(Payload({0x14, 0x01, 5, 0x00, 0x09, 0x13, 0x02, 0x00, 0x00, 0x10}));
  ASSERT_TRUE(dump);
  EXPECT_TRUE(dump->dump);
  ASSERT_EQ(dump->records.size(), 2u) << "the half entry at the end is not taken";
  EXPECT_EQ(dump->records[0].destination, 9u);
  EXPECT_EQ(dump->records[0].state, 1u);
  EXPECT_EQ(dump->records[0].device, 0x302u);
  // Entries carry no destination of their own; they are numbered on from the first one, here 9 and
  // then 10.
  EXPECT_EQ(dump->records[1].destination, 10u);
  EXPECT_EQ(dump->records[1].state, 0u);
  EXPECT_FALSE(DecodeP8ProtectReport(Payload({0x0B, 0x02, 0x21})));
}

}  // namespace
