/*
 * Checks the reply builder by reading finished replies back, mostly as host-order words through
 * WordsOf, and as raw bytes where the order of text units matters. Expected sizes are worked out
 * by hand, so a length word that was not updated shows up.
 */
#include "Utilities/LxepServer/LxepReply.h"

#include <gtest/gtest.h>

#include <vector>

#include "Utilities/Comm/LxepFrame.h"

namespace {

using lx::lxep::LxepReply;

std::vector<std::uint32_t> WordsOf(const LxepReply& reply) {
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i < reply.Size() / 4; ++i) words.push_back(reply.Word(i));
  return words;
}

constexpr std::uint32_t kAnswered = 0x01020304;

TEST(LxepReply, HeaderCopiesTheAnsweredSequenceAsReceived) {
  LxepReply reply;
  // Converted to network order first, as the raw word of a request would be.
  reply.MakeAck(14, 5, lx::lxep::HostToNet(kAnswered));
  EXPECT_EQ(WordsOf(reply), (std::vector<std::uint32_t>{14, 5, 20, 0x80000001u, kAnswered}));
}

TEST(LxepReply, ErrorReplyIsAlways24BytesWhateverWasAppended) {
  LxepReply reply;
  reply.Begin(14, 1, 0x80003103u, lx::lxep::HostToNet(kAnswered));
  reply.AppendIntList(std::vector<std::uint32_t>{1, 2, 3});
  // The list had brought the reply to 36 bytes; the count and its values are cut off before the 7
  // is added.
  reply.MakeError(7);
  EXPECT_EQ(WordsOf(reply), (std::vector<std::uint32_t>{14, 1, 24, 0x80000000u, kAnswered, 7}));
}

TEST(LxepReply, ListsAndStatusListsGrowTheReplyAndKeepTheLength) {
  LxepReply reply;
  reply.Begin(14, 1, 0x80000002u, 0);
  std::vector<std::uint32_t> big(20000, 9);
  reply.AppendWord(3);
  reply.AppendIntList(big);
  // 28 is the 20-byte header, the word 3 and the list's count word.
  EXPECT_EQ(reply.Size(), 28u + 4 * big.size()) << "beyond the 65536 bytes of a fixed buffer";
  EXPECT_EQ(reply.Word(2), reply.Size());
  EXPECT_EQ(reply.Word(6), big.size());

  LxepReply status;
  status.Begin(14, 2, 0x80003001u, 0);
  status.FillStatusList(3);
  // 36 is the header, the count and three status words.
  EXPECT_EQ(WordsOf(status), (std::vector<std::uint32_t>{14, 2, 36, 0x80003001u, 0, 3, 2, 2, 2}));
}

TEST(LxepReply, WideStringsAreCountedUtf16BigEndianAfterTheLastBackslash) {
  LxepReply reply;
  reply.Begin(14, 1, 0x80003103u, 0);
  reply.AppendWideString("C:\\logs\\R\xC3\xBC");  // "Rü"
  const std::vector<std::uint8_t>& b = reply.Bytes();
  ASSERT_EQ(b.size(), 20u + 4 + 4);
  EXPECT_EQ(reply.Word(5), 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 24, b.end()), (std::vector<std::uint8_t>{0x00, 'R', 0x00, 0xFC}));
  reply.PutWideString("a\\b");
  // The reply was 28 bytes long, so the new count is word 7; it counts a, the backslash and b.
  EXPECT_EQ(reply.Word(7), 3u) << "no backslash rule";
  EXPECT_EQ(reply.Word(2), reply.Size());
}

}  // namespace
