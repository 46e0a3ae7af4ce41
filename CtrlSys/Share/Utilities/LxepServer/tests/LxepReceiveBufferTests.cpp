/*
 * Checks the receive buffer and the message view without sockets, on messages built byte by byte.
 * Words and Message make the input, Drain calls Next until more bytes are needed, and the tests
 * compare the results and messages it collected. They cover joined and split reads, rejected
 * headers, the size bound and item counts.
 */
#include "Utilities/LxepServer/LxepReceiveBuffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "Utilities/Comm/LxepFrame.h"

namespace {

using lx::lxep::LxepMessage;
using lx::lxep::LxepReceiveBuffer;
using Result = LxepReceiveBuffer::Result;

constexpr std::uint32_t kId = 14;

// Shifts the highest byte out first, so the input is in network order without using the conversion
// functions under test.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(w >> shift));
  }
  return bytes;
}

// The length word counts the 16 header bytes too: a body of 3 words gives 28.
std::vector<std::uint8_t> Message(std::uint32_t sequence, std::uint32_t code, std::initializer_list<std::uint32_t> body = {}) {
  std::vector<std::uint8_t> bytes = Words({kId, sequence, static_cast<std::uint32_t>(16 + 4 * body.size()), code});
  const std::vector<std::uint8_t> rest = Words(body);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// Ends because each result other than kNeedMore removes held bytes: a message takes at least 16,
// and a drop takes them all.
std::vector<Result> Drain(LxepReceiveBuffer& buffer, std::vector<std::vector<std::uint8_t>>& messages) {
  std::vector<Result> results;
  for (;;) {
    std::vector<std::uint8_t> m;
    const Result r = buffer.Next(m);
    results.push_back(r);
    if (r == Result::kMessage) messages.push_back(m);
    if (r == Result::kNeedMore) return results;
  }
}

TEST(LxepReceiveBuffer, TwoMessagesInOneReadComeOutInOrder) {
  LxepReceiveBuffer buffer(kId, 65536);
  std::vector<std::uint8_t> both = Message(1, 0x3103);
  const std::vector<std::uint8_t> second = Message(2, 0x310D, {7});
  both.insert(both.end(), second.begin(), second.end());
  // One Feed of 36 bytes: the first message ends at 16, where the second Next starts, and taking
  // the second empties the buffer.
  buffer.Feed(both);
  std::vector<std::vector<std::uint8_t>> messages;
  EXPECT_EQ(Drain(buffer, messages), (std::vector<Result>{Result::kMessage, Result::kMessage, Result::kNeedMore}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], Message(1, 0x3103));
  EXPECT_EQ(messages[1], second);
  EXPECT_EQ(buffer.Held(), 0u);
}

TEST(LxepReceiveBuffer, AMessageSplitAtEveryByteIsJoined) {
  const std::vector<std::uint8_t> whole = Message(9, 0x3001, {1, 2, 3});
  // The 28 bytes are cut at 1 to 27, so the first part ends within the id, before the length is
  // complete, or within the rest of the message.
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    LxepReceiveBuffer buffer(kId, 65536);
    std::vector<std::vector<std::uint8_t>> messages;
    buffer.Feed(std::span(whole).first(cut));
    EXPECT_EQ(Drain(buffer, messages), std::vector<Result>{Result::kNeedMore}) << "cut at " << cut;
    buffer.Feed(std::span(whole).subspan(cut));
    Drain(buffer, messages);
    ASSERT_EQ(messages.size(), 1u) << "cut at " << cut;
    EXPECT_EQ(messages[0], whole);
  }
}

TEST(LxepReceiveBuffer, BytesThatCannotStartAMessageAreDroppedAndReadingGoesOn) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    Result result;
  };
  // Each case is a bare 16-byte header with one wrong word. 15 and 65537 lie just outside the
  // accepted lengths of 16 to 65536.
  const Case cases[] = {
      {"another protocol id", Words({12, 1, 16, 0x3103}), Result::kWrongId},
      {"length 0", Words({kId, 1, 0, 0x3103}), Result::kBadLength},
      {"length below the header", Words({kId, 1, 15, 0x3103}), Result::kBadLength},
      {"length above the bound", Words({kId, 1, 65537, 0x3103}), Result::kBadLength},
  };
  for (const Case& c : cases) {
    LxepReceiveBuffer buffer(kId, 65536);
    buffer.Feed(c.bytes);
    std::vector<std::vector<std::uint8_t>> messages;
    // The second result is kNeedMore, as the drop left nothing to read.
    EXPECT_EQ(Drain(buffer, messages), (std::vector<Result>{c.result, Result::kNeedMore})) << c.what;
    EXPECT_EQ(buffer.Held(), 0u) << c.what;
    EXPECT_EQ(buffer.DroppedBytes(), c.bytes.size()) << c.what;
    if (c.result == Result::kBadLength) EXPECT_EQ(buffer.BadLength(), LxepMessage(c.bytes).Length()) << c.what;
    // With the buffer empty, these bytes start at a message boundary and are read as usual.
    buffer.Feed(Message(2, 0x310D));
    Drain(buffer, messages);
    EXPECT_EQ(messages.size(), 1u) << c.what << ": the next message is still read";
  }
}

// A header and two words make 24 bytes, equal to the bound, which Next still accepts.
TEST(LxepReceiveBuffer, AMessageOfExactlyTheBoundIsTaken) {
  LxepReceiveBuffer buffer(kId, 24);
  buffer.Feed(Message(1, 0x3003, {5, 6}));
  std::vector<std::uint8_t> m;
  EXPECT_EQ(buffer.Next(m), Result::kMessage);
  EXPECT_EQ(m.size(), 24u);
}

TEST(LxepMessage, ItemCountsAreCheckedAgainstTheMessage) {
  const LxepMessage message(Message(1, 0x3003, {2, 10, 11, 12, 13}));  // 9 words
  EXPECT_EQ(message.WordCount(), 9u);
  EXPECT_EQ(message.Word(4), 2u);
  EXPECT_EQ(message.Word(9), 0u) << "beyond the message";
  EXPECT_TRUE(message.HasItems(5, 2, 2));
  // The 4 words from word 5 on hold 2 items of 2 words, so a third does not fit.
  EXPECT_FALSE(message.HasItems(5, 3, 2));
  EXPECT_FALSE(message.HasItems(5, 0xFFFFFFFFu, 2)) << "no overflow";
  // Word 9 is just past the end, which is allowed for a list without items; word 10 is refused
  // even then.
  EXPECT_TRUE(message.HasItems(9, 0, 3));
  EXPECT_FALSE(message.HasItems(10, 0, 3)) << "first word beyond the message";
  EXPECT_EQ(message.RawWord(1), lx::lxep::HostToNet(1));
}

}  // namespace
