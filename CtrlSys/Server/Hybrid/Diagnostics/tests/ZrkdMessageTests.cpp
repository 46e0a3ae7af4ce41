/*
 * Feeds the diagnostics message reader byte streams from memory and checks the status and the
 * decoded words, then sends an oversized message through the encoder and back through the same
 * reader. Streams are written as 32-bit words that a helper turns into big-endian bytes.
 * MemoryByteSource answers a time-out once its bytes run out, which is what the empty case
 * expects.
 */
#include <gtest/gtest.h>

#include "Server/Hybrid/Diagnostics/ZrkdMessage.h"
#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Server/Hybrid/Frame/tests/MemoryByteSource.h"

namespace lx::hybrid::test {
namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> out;
  for (const std::uint32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(w >> shift));
  }
  return out;
}

std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ZrkdMessage, ReadsMessagesFoundByTheirMagic) {
  // Seven header words, then the data: the seventh word counts data bytes, so 8 stands for the two
  // words 0xA and 0xB.
  const auto getStatus = Bytes({0x1221FACE, 9, 4, 4100, 0, 0, 8, 0xA, 0xB});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int status;
  };
  // In the stray-byte case the stream starts 12 12 21 FA CE: the second 12 breaks the match begun
  // by the first and must itself count as a new first byte.
  const Case cases[] = {
      {"plain", getStatus, kLinkOk},
      {"garbage first", Join({0x00, 0x12, 0x12, 0x99, 0x12, 0x00}, getStatus), kLinkOk},
      {"a stray first byte of the magic just before it", Join({0x12}, getStatus), kLinkOk},
      {"header cut short", Bytes({0x1221FACE, 9, 4}), 10},
      {"data longer than a message", Bytes({0x1221FACE, 9, 4, 4100, 0, 0, 8165}), 7},
      {"nothing", {}, kLinkTimedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteSource source(c.bytes);
    zrkd::Message m;
    EXPECT_EQ(zrkd::ReadMessage(source, 500, m), c.status);
    if (c.status == kLinkOk) {
      EXPECT_EQ(m.header[zrkd::kSequence], 9u);
      EXPECT_EQ(m.header[zrkd::kKey], 4100u);
      EXPECT_EQ(m.data, (std::vector<std::uint32_t>{0xA, 0xB}));
    }
  }
}

TEST(ZrkdMessage, EncodingSetsTheDataLengthAndNeverPassesOneMessage) {
  zrkd::Message m = zrkd::Response(5, 9, 4100, 0, 42);
  m.data.assign(3000, 7);
  const std::vector<std::uint8_t> bytes = zrkd::Encode(m);
  EXPECT_EQ(bytes.size(), zrkd::kMaxMessageBytes);
  MemoryByteSource source(bytes);
  zrkd::Message back;
  ASSERT_EQ(zrkd::ReadMessage(source, 500, back), kLinkOk);
  EXPECT_EQ(back.header[zrkd::kDataLength], 4 * zrkd::kMaxDataWords);
  EXPECT_EQ(back.header[zrkd::kParamB], 42u);
  EXPECT_EQ(zrkd::FormatHex(Bytes({0x1221FACE}), 120), " 12 21 FA CE");
  // A byte takes three characters; under a limit of 12 two are written, and the dots bring the
  // text to nine.
  EXPECT_EQ(zrkd::FormatHex(bytes, 12), " 12 21...");
}

}  // namespace
}  // namespace lx::hybrid::test
