// The panel datagram codec: what is accepted, what is dropped and why, what fits a datagram,
// and where a message goes.
#include <gtest/gtest.h>

#include "PanelMessage.h"

namespace lx::panel {
namespace {

// Builds a datagram as an 8-byte header (sequence 0xABCD, code and announced payload length, high
// bytes first) followed by `sent` payload bytes counting up from 0 and wrapping after 255. The
// announced and sent lengths are separate so that a case can make them disagree.
std::vector<std::uint8_t> Datagram(std::uint16_t code, std::uint32_t announced, std::size_t sent) {
  std::vector<std::uint8_t> bytes = {0xAB, 0xCD, static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
  AppendBigEndian32(bytes, announced);
  for (std::size_t i = 0; i < sent; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  return bytes;
}

struct DecodeCase {
  // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  std::vector<std::uint8_t> bytes;
  DecodeResult result;
};

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, ClassifiesTheDatagram) {
  LxPanelMsg msg;
  EXPECT_EQ(DecodeDatagram(GetParam().bytes, msg), GetParam().result);
}

// The limit lies between 496 and 497 payload bytes. Length is checked one way only: 4 bytes sent
// for 20 announced is a mismatch, while 2 sent for 1 announced still decodes.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeTest,
    ::testing::Values(DecodeCase{"largest_payload", Datagram(304, 496, 496), DecodeResult::kMessage},
                      DecodeCase{"empty_payload", Datagram(260, 0, 0), DecodeResult::kMessage},
                      DecodeCase{"one_beyond_the_largest", Datagram(304, 497, 497), DecodeResult::kOversize},
                      DecodeCase{"two_bytes", {0x01, 0x30}, DecodeResult::kShort},
                      DecodeCase{"payload_shorter_than_announced", Datagram(304, 20, 4), DecodeResult::kLengthMismatch},
                      DecodeCase{"padded_beyond_the_announced_payload", Datagram(304, 1, 2), DecodeResult::kMessage},
                      DecodeCase{"code_no_panel_sends", Datagram(288, 1, 1), DecodeResult::kUnknownCode},
                      DecodeCase{"unknown_code", Datagram(999, 0, 0), DecodeResult::kUnknownCode}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelMessageTest, DecodedMessageCarriesHeaderAndPayload) {
  LxPanelMsg msg;
  ASSERT_EQ(DecodeDatagram(Datagram(305, 5, 5), msg), DecodeResult::kMessage);
  EXPECT_EQ(msg.seq, 0xABCD);
  EXPECT_EQ(msg.code, 305);
  EXPECT_EQ(msg.payload, (std::vector<std::uint8_t>{0, 1, 2, 3, 4}));
  // Decoding into the same message again must replace the five earlier bytes, not append to them.
  ASSERT_EQ(DecodeDatagram(Datagram(305, 3, 5), msg), DecodeResult::kMessage);
  EXPECT_EQ(msg.payload, (std::vector<std::uint8_t>{0, 1, 2})) << "the padding is left out";
}

TEST(PanelMessageTest, SendBufferTakesAtMost504PayloadBytes) {
  std::array<std::uint8_t, kMaxSendDatagram> buffer{};
  PanelMsgPtr fits = MakePanelMsg(289, 1, 2, std::vector<std::uint8_t>(504, 7));
  fits->seq = 0x0102;
  ASSERT_EQ(EncodeDatagram(*fits, buffer), 512u);
  // The header in wire order: sequence 0x0102, code 0x0121 (289), length 0x000001F8 (504). With
  // the 504 payload bytes that makes 512.
  EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + 8),
            (std::vector<std::uint8_t>{0x01, 0x02, 0x01, 0x21, 0, 0, 0x01, 0xF8}));
  PanelMsgPtr tooLong = MakePanelMsg(289, 1, 2, std::vector<std::uint8_t>(537, 7));  // a 545-byte datagram
  // A message that does not fit gives 0, not a truncated datagram.
  EXPECT_EQ(EncodeDatagram(*tooLong, buffer), 0u);
}

TEST(PanelMessageTest, DestinationPortFollowsThePanelPortRule) {
  struct Case {
    std::uint16_t code;
    std::uint16_t port;
    std::uint16_t destination;
  };
  // Code 293 goes to 814 whatever port the message carries. The other codes here keep their port,
  // except that 814 becomes 813.
  for (const Case& c : {Case{289, 814, 813}, Case{260, 814, 813}, Case{289, 5000, 5000}, Case{293, 5000, 814},
                        Case{293, 813, 814}}) {
    PanelMsgPtr msg = MakePanelMsg(c.code, 1, c.port);
    EXPECT_EQ(DestinationPort(*msg), c.destination) << c.code << " " << c.port;
  }
}

}  // namespace
}  // namespace lx::panel
