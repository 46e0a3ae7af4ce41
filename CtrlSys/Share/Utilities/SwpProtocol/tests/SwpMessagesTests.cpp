// The requests a controller sends, decoded field by field, and the replies built byte for byte.
#include <gtest/gtest.h>

#include "Utilities/SwpProtocol/SwpMessages.h"

namespace {

using namespace lx::swp;

TEST(SwpMessages, MultipliersCarryTheHighPartsOfTheNumbers) {
  // 300 is 2 * 128 + 44, so its high part 2 goes in the upper half of the byte; 5 has no high
  // part.
  EXPECT_EQ(MakeMultiplier(300, 5), 0x20);
  // Destination 1500 keeps its fourth bit (bits 4 to 7); source 1100 is cut to three bits.
  EXPECT_EQ(MakeMultiplier(1500, 1100), 0xB0);
  // The protect multiplier cuts the destination to three bits as well: 1500 / 128 is 11 (binary
  // 1011), which leaves 3.
  EXPECT_EQ(MakeProtectMultiplier(1500, 1100), 0x30);
  EXPECT_EQ(MakeMatrixLevelByte(1, 2), 0x12);
  const P2Message connected = BuildP2CrosspointMessage(kP2Connected, 1500, 1100);
  // The low parts are 1500 - 11 * 128 = 0x5C and 1100 - 8 * 128 = 0x4C. The checksum is asked for
  // at index 5, its own place, so it covers the bytes before it.
  EXPECT_EQ(connected, (P2Message{0xFF, 0x04, 0xB0, 0x5C, 0x4C, P2Checksum(connected, 5)}));
  EXPECT_TRUE(CheckP2Message(connected));
}

TEST(SwpMessages, RequestsDecodeTheirNumbersPlainAndExtended) {
  struct Case {
    const char* what;
    Bytes message;
    // A function pointer lets the three decoders share one table, as they take the same bytes and
    // return the same structure.
    std::optional<CrosspointRequest> (*decode)(std::span<const std::uint8_t>);
    std::uint8_t matrix, level;
    // `second` is the source of a connect or the device of a protect message, and 0 for an
    // interrogate. With multiplier 0x21, low parts 0x2C and 0x05 give 2 * 128 + 44 = 300 and 1 *
    // 128 + 5 = 133. Several messages end in a checksum that does not match or have none, since
    // decoding reads the fields and leaves the checksum to CheckP2Message and CheckP8Checksum.
    std::uint32_t destination, second;
  } cases[] = {
      {"P2 connect", {0xFF, 0x02, 0x21, 0x2C, 0x05, 0x00}, DecodeP2Request, 0, 0, 300, 133},
      {"P2 interrogate", {0xFF, 0x01, 0x20, 0x2C, 0x00}, DecodeP2Request, 0, 0, 300, 0},
      {"P8 connect", {0x02, 0x12, 0x20, 0x2C, 0x05, 0x05, 0x00}, DecodeP8Crosspoint, 1, 2, 300, 5},
      {"P8 bits 3 and 7 of the multiplier ignored", {0x02, 0x00, 0x88, 0x01, 0x01}, DecodeP8Crosspoint, 0, 0, 1, 1},
      {"P8 extended connect", {0x82, 0x01, 0x10, 0x05, 0xDC, 0x04, 0x4C}, DecodeP8Crosspoint, 1, 16, 1500, 1100},
      {"P8 extended interrogate", {0x81, 0x00, 0x03, 0x01, 0x2C}, DecodeP8Crosspoint, 0, 3, 300, 0},
      {"P8 protect connect", {0x0C, 0x02, 0x12, 0x05, 0x03}, DecodeP8Protect, 0, 2, 133, 259},
      {"P8 extended protect disconnect", {0x8E, 0x00, 0x01, 0x00, 0x09, 0x07, 0xD0}, DecodeP8Protect, 0, 1, 9, 2000},
  };
  for (const Case& c : cases) {
    const auto request = c.decode(c.message);
    ASSERT_TRUE(request) << c.what;
    // A P2 message begins with 0xFF and has its command at index 1; a P8 payload begins with the
    // command. The extended bit stays in the reported command, so 0x82 is not turned into 0x02.
    EXPECT_EQ(request->command, c.message[c.decode == DecodeP2Request ? 1 : 0]) << c.what;
    EXPECT_EQ(request->matrix, c.matrix) << c.what;
    EXPECT_EQ(request->level, c.level) << c.what;
    EXPECT_EQ(request->destination, c.destination) << c.what;
    EXPECT_EQ(request->second, c.second) << c.what;
  }
}

TEST(SwpMessages, MessagesTooShortForTheirFieldsDecodeToNothing) {
  EXPECT_FALSE(DecodeP2Request(Bytes{0xFF, 0x02, 0x00, 0x05}));
  // Six bytes are enough for a P2 connect; this one gives nothing because command 7 is no
  // crosspoint request.
  EXPECT_FALSE(DecodeP2Request(Bytes{0xFF, 0x07, 0x00, 0x05, 0x00, 0x00}));
  EXPECT_FALSE(DecodeP8Crosspoint(Bytes{0x02, 0x00, 0x00}));
  // An extended connect needs seven bytes, and the low byte of the source is missing here.
  EXPECT_FALSE(DecodeP8Crosspoint(Bytes{0x82, 0x00, 0x00, 0x00, 0x01, 0x00}));
  EXPECT_FALSE(DecodeP8Protect(Bytes{0x8A, 0x00, 0x01}));
  EXPECT_FALSE(DecodeP8TallyDump(Bytes{0x95, 0x00}));
  EXPECT_FALSE(DecodeP8NameRequest(Bytes{0xE5, 0x00, 0x01, 0x00, 0x05}));
  EXPECT_FALSE(DecodeP8NameRequest(Bytes{0x68, 0x00, 0x01}));
  EXPECT_FALSE(DecodeP8DCStatus(Bytes{0x09, 0x01}));
}

TEST(SwpMessages, NameAndDumpRequestsDecodeTheirOwnLayouts) {
  const auto single = DecodeP8NameRequest(Bytes{0x67, 0x12, 0x02, 0x01, 0x2C});
  ASSERT_TRUE(single);
  EXPECT_TRUE(single->single);
  EXPECT_FALSE(single->source);
  EXPECT_EQ(single->matrixLevel, 0x12);
  EXPECT_EQ(single->nameLengthCode, 2);
  EXPECT_EQ(single->number, 300u);
  // The extended source request has matrix, level and name length code in a byte each, then the
  // number in two.
  const auto xsource = DecodeP8NameRequest(Bytes{0xE5, 0x01, 0x03, 0x00, 0x00, 0x07});
  ASSERT_TRUE(xsource);
  EXPECT_TRUE(xsource->source && xsource->single && xsource->extended);
  EXPECT_EQ(xsource->matrix, 1);
  EXPECT_EQ(xsource->level, 3);
  EXPECT_EQ(xsource->number, 7u);
  // The extended destination request has no level: the length code follows the matrix directly.
  const auto xdest = DecodeP8NameRequest(Bytes{0xE6, 0x02, 0x01});
  ASSERT_TRUE(xdest);
  EXPECT_FALSE(xdest->source || xdest->single);
  EXPECT_EQ(xdest->matrix, 2);
  EXPECT_EQ(xdest->nameLengthCode, 1);
  const auto dump = DecodeP8TallyDump(Bytes{0x95, 0x01, 0x13});
  ASSERT_TRUE(dump);
  // The level keeps its full value 19, while the combined byte has four bits for it, so it is 0x13
  // and not 16 + 19 = 35.
  EXPECT_EQ(dump->level, 0x13);
  EXPECT_EQ(dump->matrixLevel, 0x13);  // 1 * 16 + 3
}

TEST(SwpMessages, RepliesAreBuiltByteForByte) {
  struct Case {
    const char* what;
    Bytes built;
    Bytes expected;
  } cases[] = {
      {"connected", BuildP8CrosspointMessage(kP8Connected, 0, 2, 300, 5, false),
       {0x10, 0x02, 0x04, 0x02, 0x20, 0x2C, 0x05, 0x05, 0xA4, 0x10, 0x03}},
      {"extended connected", BuildP8CrosspointMessage(kP8Connected, 0, 2, 300, 5, true),
       {0x10, 0x02, 0x84, 0x00, 0x02, 0x01, 0x2C, 0x00, 0x05, 0x00, 0x08, 0x40, 0x10, 0x03}},
      {"protect tally", BuildP8ProtectResponse(kP8ProtectTally, 0x12, 133, 259, 1),
       {0x10, 0x02, 0x0B, 0x12, 0x01, 0x12, 0x05, 0x03, 0x06, 0xC2, 0x10, 0x03}},
      {"extended protect connected", BuildP8XProtectResponse(0x8D, 1, 2, 133, 3, 1),
       {0x10, 0x02, 0x8D, 0x01, 0x02, 0x01, 0x00, 0x85, 0x00, 0x03, 0x08, 0xDF, 0x10, 0x03}},
      {"dual controller status", BuildP8DCStatusResponse(1, 0), {0x10, 0x02, 0x09, 0x01, 0x00, 0x03, 0xF3, 0x10, 0x03}},
  };
  // EXPECT rather than ASSERT, so one wrong reply does not hide the cases after it.
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected) << c.what;
  const std::uint16_t sources[] = {7, 9};
  // The count before the checksum is 9: command, matrix/level byte, number of entries, two bytes
  // of first destination and two bytes for each of the two sources.
  EXPECT_EQ(BuildP8TallyDump(0x02, 1, 2, sources, false),
            (Bytes{0x10, 0x02, 0x17, 0x02, 0x02, 0x00, 0x01, 0x00, 0x07, 0x00, 0x09, 0x09, 0xCB, 0x10, 0x03}));
  // The extended dump splits the byte into matrix and level; a failed read states its count
  // and carries no source.
  EXPECT_EQ(BuildP8TallyDump(0x02, 1, 1, std::span<const std::uint16_t>(sources, 1), true),
            (Bytes{0x10, 0x02, 0x97, 0x00, 0x02, 0x01, 0x00, 0x01, 0x00, 0x07, 0x08, 0x56, 0x10, 0x03}));
}

TEST(SwpMessages, NamesAreFittedToTheirCodesLengthAndAtMostSixteenGoInOneResponse) {
  // A name takes (code + 1) * 4 characters. Code 2 pads the eight given characters to twelve, and
  // code 0 in the next case cuts them to four. The count 0x12 is six bytes of header plus twelve
  // of name.
  EXPECT_EQ(BuildP8NamesResponse(kP8DestinationNamesResponse, 0x01, 0, 0, 2, 5, {"DST1    "}),
            (Bytes{0x10, 0x02, 0x6B, 0x01, 0x02, 0x00, 0x05, 0x01, 'D', 'S', 'T', '1', ' ', ' ', ' ', ' ', ' ', ' ',
                   ' ', ' ', 0x12, 0x5E, 0x10, 0x03}));
  EXPECT_EQ(BuildP8NamesResponse(kP8XSourceNamesResponse, 0, 0, 3, 0, 5, {"SRC1    "}),
            (Bytes{0x10, 0x02, 0xEA, 0x00, 0x03, 0x00, 0x00, 0x05, 0x01, 'S', 'R', 'C', '1', 0x0B, 0xE9, 0x10, 0x03}));
  EXPECT_FALSE(BuildP8NamesResponse(kP8SourceNamesResponse, 0, 0, 0, 0, 0, {}));
  const auto many = BuildP8NamesResponse(kP8SourceNamesResponse, 0, 0, 0, 0, 0, std::vector<std::string>(20, "ABCD"));
  ASSERT_TRUE(many);
  // Index 7 of the frame is the number of names: two bytes of DLE STX, then command, matrix/level,
  // length code and a two-byte first number. It holds here because no byte before it is a DLE that
  // would be doubled.
  EXPECT_EQ((*many)[7], 16);
  std::vector<Bytes> payloads;
  // Sixteen is 0x10, the DLE, and goes doubled in the frame, so the size is measured on the
  // reassembled payload.
  P8StreamReassembler().Feed(*many, [&](Bytes payload) { payloads.push_back(std::move(payload)); });
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_EQ(payloads[0].size(), 6 + 16 * 4 + 2u);
  EXPECT_TRUE(CheckP8Checksum(payloads[0]));
  // Sixteen-character names: fifteen fit one message; a name longer than a message carries
  // (code 63, 256 characters) goes in none.
  const auto longer = BuildP8NamesResponse(kP8SourceNamesResponse, 0, 0, 0, 3, 0, std::vector<std::string>(16, "ABCD"));
  ASSERT_TRUE(longer);
  EXPECT_EQ((*longer)[7], 15);
  // Even a short name is padded to the full 256 characters. With the six header bytes that makes
  // 262, more than the one-byte count can state, whereas fifteen names of sixteen make 246.
  EXPECT_FALSE(BuildP8NamesResponse(kP8SourceNamesResponse, 0, 0, 0, 63, 0, {"ABCD"}));
}

}  // namespace
