/*
 * Drives the reply reader and the frame link with bytes held in memory, so that broken streams can
 * be set up exactly. A table of cases checks the status, the reply size and the logged line;
 * further tests cover the header search, a late reply followed by a lost connection, and the
 * status texts. MemoryByteSource hands out its bytes and then answers with the end status a case
 * chose.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Server/Hybrid/Frame/FrameLink.h"
#include "Server/Hybrid/Frame/FrameReplyReader.h"
#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Server/Hybrid/Frame/tests/MemoryByteSource.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::hybrid::test {
namespace {

// Most significant byte first, as on the wire: 12 becomes 0 0 0 12, the pattern the reader
// searches for.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(w >> shift));
  }
  return bytes;
}

std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The logger's callback keeps this object's address, so a Logged must stay where it was built and
// outlive whatever uses its logger.
struct Logged {
  std::vector<std::string> lines;
  HybridLogger logger{4100, [this](int, const std::string& text) { lines.push_back(text); }};
  bool Has(const std::string& text) const {
    return std::find(lines.begin(), lines.end(), "4100: " + text) != lines.end();
  }
};

TEST(FrameReplyReader, ReadsRepliesAndReportsWhatBrokeThem) {
  const auto reply24 = Words({12, 7, 24, 0x80000059, 3, 0});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int endStatus;
    int status;
    std::size_t replyBytes;
    const char* line;
  };
  // In the garbage case 1 is skipped, then 5, 0xff and 11 each break a match begun by zeros, and
  // the reply's own 0 0 0 12 follows. The failed cases have a reply size too: 20 once the header
  // buffer is set up, 28 when the length word has already enlarged it.
  const Case cases[] = {
      {"plain", reply24, kLinkTimedOut, kLinkOk, 24, nullptr},
      {"garbage first", Join({1, 0, 0, 5, 0, 0xff, 0, 0, 0, 11}, reply24), kLinkTimedOut, kLinkOk, 24, nullptr},
      {"source 10", Words({10, 7, 20, 0x80000001, 3}), kLinkTimedOut, kLinkOk, 20, nullptr},
      {"length 8193", Words({12, 7, 8193, 0x80000059, 3}), kLinkTimedOut, kLinkBadDataSize, 20,
       "Message larger than max size"},
      {"length 19", Words({12, 7, 19, 0x80000059, 3}), kLinkTimedOut, kLinkBadDataSize, 20, "Error receiving header"},
      {"nothing", {}, kLinkTimedOut, kLinkTimedOut, 20,
       "SendHybridMessageReceiveVarySizeResp: TimedOut getting message header."},
      {"short header", Words({12, 7}), kLinkClosed, kLinkClosed, 20, "GetHybridMessageHeader:Unable to get message"},
      {"body cut by a time-out", Words({12, 7, 28, 0x80000059, 3}), kLinkTimedOut, kLinkTimedOut, 28,
       "SendHybridMessageReceiveVarySizeResp: TimedOut getting rest of message."},
      {"body cut by a read error", Words({12, 7, 28, 0x80000059, 3}), kLinkReadError, kLinkClosed, 28,
       "SendHybridMessageReceiveVarySizeResp: Closing Socket."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logged log;
    // A read for more than is left uses up the rest and returns the end status: the short header
    // has 4 bytes left where 16 are wanted.
    MemoryByteSource source(c.bytes, c.endStatus);
    std::vector<std::uint8_t> reply;
    EXPECT_EQ(ReadFrameReply(source, reply, log.logger), c.status);
    EXPECT_EQ(reply.size(), c.replyBytes);
    if (c.line) {
      EXPECT_TRUE(log.Has(c.line));
    }
    if (c.status == kLinkOk) {
      EXPECT_EQ(source.Remaining(), 0u);
      EXPECT_EQ(lxep::WordAt(reply, 4), 3u);
    }
  }
}

TEST(FrameReplyReader, AByteThatBreaksAMatchIsNotANewFirstByte) {
  // 0 0 0 0 0 0 0 12: the fourth 0 breaks the first match, so the header starts at the fifth byte.
  Logged log;
  MemoryByteSource source(Join({0, 0, 0, 0}, Words({12, 1, 20, 0x80000001, 9})));
  std::uint8_t header[20];
  unsigned falseStarts = 0;
  EXPECT_EQ(GetHybridMessageHeader(source, header, 20, 1, &falseStarts, log.logger), kLinkOk);
  EXPECT_EQ(falseStarts, 1u);
  EXPECT_EQ(header[3], 12);
  EXPECT_EQ(header[19], 9);
}

TEST(FrameLink, AnAttachedFrameIsExchangedWithUntilItsRepliesEnd) {
  Logged log;
  FrameLink link(log.logger);
  const auto request = link.BuildRequest(kFrameCodePortPresent, {});
  // A late answer to request 7, then this request's own (sequence 1); then the frame is gone.
  auto owned =
      std::make_unique<MemoryFrame>(Join(Words({12, 9, 20, 0x80004000, 7}), Words({12, 10, 24, 0x80004000, 1, 5})));
  // The link owns the frame from here on; this reference lasts until the link drops its transport,
  // which the last exchange does, so Sent is read before it.
  const MemoryFrame& frame = *owned;
  link.Attach(std::move(owned));
  ASSERT_TRUE(link.IsConnected());
  std::vector<std::uint8_t> reply;
  ASSERT_EQ(link.Exchange(request, reply), kLinkOk);
  EXPECT_EQ(frame.Sent(), request);
  EXPECT_EQ(lxep::WordAt(reply, lxep::kAnswered), 1u);
  EXPECT_EQ(lxep::WordAt(reply, 5), 5u);
  EXPECT_TRUE(log.Has("SendHybridMessageReceiveVarySizeResp: skipped a late reply to request 7 while waiting for 1"));
  // No bytes are left, so the read returns kLinkClosed and the link closes itself.
  EXPECT_EQ(link.Exchange(link.BuildRequest(kFrameCodePortPresent, {}), reply), kLinkClosed);
  EXPECT_FALSE(link.IsConnected());
}

TEST(HybridStatusTexts, KnownAndUnknownCodes) {
  EXPECT_EQ(HybridStatusText(128), "Failure");
  EXPECT_EQ(HybridStatusText(46), "No DisEmbedder Available");
  EXPECT_EQ(HybridStatusText(7), "Unknown status 7");
  EXPECT_EQ(HybridStatusText(200), "Unknown status 200");
  EXPECT_EQ(LinkStatusText(34), "Bad Data Size");
  EXPECT_EQ(LinkStatusText(41), "Too many threads");
  EXPECT_EQ(LinkStatusText(42), "Unknown status 42");
}

}  // namespace
}  // namespace lx::hybrid::test
