/*
 * Checks how ROT16 messages are built, sent, received, cut from a byte stream, decoded and dumped
 * as hex. In each message an 8-byte header comes first, starting with two big-endian words: a
 * length that leaves out its own two bytes, and the data size, which must be 6 less. Builder
 * results are compared with bytes written out by hand, so a builder and a decoder that are wrong
 * in the same way cannot agree unnoticed. Receive takes its bytes from a loopback SocketPair and
 * Rot16Reader from spans of memory, and both are held to the same skips, refusals and log lines,
 * which LogLines collects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExternalItf/LxSonyROT16SBus/SonyMessage.h"
#include "ExternalItf/LxSonyROT16SBus/tests/SocketPair.h"

namespace lx::sbus {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::SocketPair;
// S-Bus messages carry it twice: in the header's sixth byte and again as the third byte of their
// data.
constexpr std::uint8_t kId = 0x05;

Bytes BytesOf(const CSonyMessage& message) { return {message.Bytes().begin(), message.Bytes().end()}; }

// Keeps logged lines in order and fails the test on a line of another level than llmLxErrors. The
// sink holds a pointer to this object, so the object must outlive whatever was given the sink.
struct LogLines {
  std::vector<std::string> lines;
  SbusLogSink Sink() {
    return [this](LxLocalLogMode level, const std::string& text) {
      EXPECT_EQ(level, llmLxErrors);
      lines.push_back(text);
    };
  }
};

TEST(SonyMessage, BuildsEveryOutgoingMessageByteByByte) {
  const AliasEntry named{true, 0x0102, std::string("CAMERA 1")};
  // Without a name an entry takes 6 bytes instead of 22, so the alias transfer below has 6 + 22 +
  // 6 = 34 data bytes and a length of 40.
  const AliasEntry unnamed{false, 7, std::nullopt};
  const AliasEntry entries[] = {named, unnamed};
  // A group packs two 12-bit numbers into its last three bytes: low byte of the destination, then
  // both high nibbles, then low byte of the source. The source 65535 does not fit and goes out as
  // its low 12 bits, 0xFFF.
  const CrosspointGroup two[] = {{0x01, 1, 2}, {0x80, 4095, 65535}};
  const struct {
    const char* what;
    CSonyMessage message;
    Bytes bytes;
  } cases[] = {
      {"ack", BuildRot16Ack(kId), {0, 6, 0, 0, 0x24, kId, 0, 0}},
      {"heartbeat after stop", BuildHeartbeat(kId, true), {0, 7, 0, 1, 0x20, kId, 0, 0, 1}},
      {"heartbeat after start", BuildHeartbeat(kId, false), {0, 7, 0, 1, 0x20, kId, 0, 0, 0}},
      {"equipment type", BuildEquipmentTypeResponse(kId), {0, 12, 0, 6, 0, kId, 0, 0, 0x01, 0x04, kId, 0x1F, 0xFF, 0x4B}},
      {"matrix switch", BuildMatrixSwitch(kId, {0x01, 300, 4095}), {0, 13, 0, 7, 0, kId, 0, 0, 0x01, 0x01, kId, 0x01, 0x2C, 0x1F, 0xFF}},
      {"switch result", *BuildSwitchResult(kId, two),
       {0, 17, 0, 11, 0, kId, 0, 0, 0x01, 0x09, kId, 0x01, 0x01, 0x00, 0x02, 0x80, 0xFF, 0xFF, 0xFF}},
      {"physical assignment request", BuildPhysAssignRequest(kId, 0x0203, 0xFF, true),
       {0, 15, 0, 9, 0, kId, 0, 0, 0x01, 0x0C, kId, 0x16, 0x00, 0xFF, 0x01, 0x02, 0x03}},
      {"alias transfer", *BuildAliasTransfer(kId, entries),
       {0, 40, 0, 34, 0, kId, 0, 0, 0x01, 0x4C, kId, 0x31, 0xFF, 0xFF,
        0, 0, 0x80, 0x01, 0x01, 0x02, 'C', 'A', 'M', 'E', 'R', 'A', ' ', '1', 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0x00, 0x01, 0x00, 0x07}},
  };
  for (const auto& c : cases) EXPECT_EQ(BytesOf(c.message), c.bytes) << c.what;
}

TEST(SonyMessage, BuildersRefuseWhatOneMessageCannotCarry) {
  EXPECT_FALSE(BuildSwitchResult(kId, {}));
  // The limit is 56 groups, not the room in the message: 57 would need 3 + 4 * 57 = 231 data
  // bytes, still under 256.
  const std::vector<CrosspointGroup> groups(57, CrosspointGroup{1, 1, 1});
  EXPECT_FALSE(BuildSwitchResult(kId, groups));
  const auto full = BuildSwitchResult(kId, std::span(groups).first(56));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->DataLength(), 3 + 4 * 56);

  const std::vector<AliasEntry> nine(9, AliasEntry{false, 1, std::string(40, 'N')});  // 9 x 22 = 198 bytes
  const auto fits = BuildAliasTransfer(kId, nine);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->DataLength(), 6 + 9 * 22);  // each name cut to 16
  // A tenth entry would make 6 + 10 * 22 = 226 data bytes, which is refused although a switch
  // result of 227 is accepted: each builder has its own limit.
  std::vector<AliasEntry> ten = nine;
  ten.push_back(nine[0]);
  EXPECT_FALSE(BuildAliasTransfer(kId, ten));

  CSonyMessage message;
  EXPECT_EQ(message.Send(-1, 1), kIoBufferEmpty);  // never built: the socket is not touched
  message.SetHeader(kRot16SbusData, kId, 256);
  // An append is all or nothing: the refused 257 bytes leave just the 8 header bytes, so the full
  // 256 still fit afterwards.
  EXPECT_EQ(message.AppendData(Bytes(257).data(), 257), kIoBufferTooSmall);
  EXPECT_EQ(message.Length(), 8u);
  EXPECT_EQ(message.AppendData(Bytes(256).data(), 256), kIoOk);
  EXPECT_EQ(message.AppendData(Bytes(1).data(), 1), kIoBufferTooSmall);
}

TEST(SonyMessage, SendsWhatReceiveReadsBack) {
  SocketPair pair;
  ASSERT_EQ(BuildMatrixSwitch(kId, {0x03, 17, 42}).Send(pair.peer, 1), kIoOk);
  CSonyMessage received;
  LogLines log;
  ASSERT_EQ(received.Receive(pair.local, 1, log.Sink()), kIoOk);
  EXPECT_EQ(received.Type(), kRot16SbusData);
  const auto frame = ParseSbusFrame(received.Data());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Code(), kSbusMatrixSwitch);
  EXPECT_EQ(DecodeCrosspointGroups(frame->commandData), (std::vector<CrosspointGroup>{{0x03, 17, 42}}));
  EXPECT_TRUE(log.lines.empty());
}

TEST(SonyMessage, ReceiveSkipsImpossibleLengthsAndRefusesDisagreeingHeaders) {
  // The id here is 9, not kId: Receive takes a message whatever station it names.
  const Bytes ack = {0, 6, 0, 0, 0x24, 9, 0, 0};
  const struct {
    const char* what;
    Bytes stream;
    std::uint32_t status;
    // Length words passed over, two bytes at a time. In the case closed after a skipped pair it is
    // 2 with one line logged, as the word cut short by the close counts too.
    std::uint32_t skipped;
    std::vector<std::string> lines;
    // Bytes held afterwards. A refused header or data cut short leaves the 8 header bytes, without
    // the part of the data that came.
    std::uint32_t length;
  } cases[] = {
      {"no data", ack, kIoOk, 0, {}, 8},
      {"length 263 skipped as a pair", Bytes{0x01, 0x07, 0, 6, 0, 0, 0x24, 9, 0, 0}, kIoOk, 1, {"Msglen (263) greater than MAX of 262"}, 8},
      {"two pairs skipped", Bytes{0xFF, 0xFF, 0x12, 0x34, 0, 6, 0, 0, 0x24, 9, 0, 0}, kIoOk, 2,
       {"Msglen (65535) greater than MAX of 262", "Msglen (4660) greater than MAX of 262"}, 8},
      {"lengths disagree", Bytes{0, 10, 0, 5, 0, 9, 0, 0, 1, 2, 3, 4}, kIoBadHeader, 0,
       {"WARNING: Message length (10) != Datasize (5) + 6!"}, 8},
      {"closed inside the data", Bytes{0, 8, 0, 2, 0, 9, 0, 0, 1}, kIoClosed, 0, {}, 8},
      {"closed after a skipped pair", Bytes{0x01, 0x07, 0}, kIoClosed, 2, {"Msglen (263) greater than MAX of 262"}, 0},
      {"largest message", [] {
         // 0x0106 is 262, the greatest length allowed: 256 data bytes plus 6. With the length word
         // itself the message is 264 bytes.
         Bytes b{0x01, 0x06, 0x01, 0x00, 0, 9, 0, 0};
         b.resize(264, 0xAB);
         return b;
       }(), kIoOk, 0, {}, 264},
  };
  for (const auto& c : cases) {
    SocketPair pair;
    pair.PeerSends(c.stream);
    // What was sent can still be read after the close; a case that needs more then ends with
    // kIoClosed instead of waiting for the timeout.
    pair.ClosePeer();
    CSonyMessage message;
    LogLines log;
    // No case expects 99, so a Receive that left the count unset would fail.
    std::uint32_t skipped = 99;
    EXPECT_EQ(message.Receive(pair.local, 1, log.Sink(), &skipped), c.status) << c.what;
    EXPECT_EQ(skipped, c.skipped) << c.what;
    EXPECT_EQ(log.lines, c.lines) << c.what;
    EXPECT_EQ(message.Length(), c.length) << c.what;
  }
}

TEST(SonyMessage, BadHeaderLeavesTheRestOfItsMessageInTheStream) {
  SocketPair pair;
  // Neither length of the bad header may be followed: 10 would swallow the first 4 bytes of the
  // acknowledgement behind it, and 5 its first 5.
  pair.PeerSends({0, 10, 0, 5, 0, 9, 0, 0, 0, 6, 0, 0, 0x24, 9, 0, 0});
  CSonyMessage message;
  EXPECT_EQ(message.Receive(pair.local, 1, {}), kIoBadHeader);
  EXPECT_EQ(message.Receive(pair.local, 1, {}), kIoOk);  // the next call starts after the bad header
  EXPECT_EQ(message.Type(), kRot16Ack);
}

// The stream reader follows the rules of Receive whatever the reads: the same stream, whole or cut
// at any point into two reads, gives the same messages, refusals and lines.
TEST(SonyMessage, StreamReaderCutsTheSameMessagesWhateverTheReads) {
  const Bytes stream = {0x01, 0x07,                                         // length 263: skipped
                        0, 10, 0, 5, 0, 9, 0, 0,                            // lengths disagree
                        0, 6, 0, 0, 0x24, 9, 0, 0,                          // an acknowledgement
                        0, 9, 0, 3, 0, 9, 0, 0, 0x01, 0x81, 0x09,           // S-Bus data
                        0, 8, 0, 2, 0, 9};                                  // cut off inside the header
  const std::vector<std::string> expectedLines = {"Msglen (263) greater than MAX of 262",
                                                  "WARNING: Message length (10) != Datasize (5) + 6!"};
  const std::vector<std::pair<std::uint32_t, Bytes>> expected = {
      {kIoBadHeader, {0, 10, 0, 5, 0, 9, 0, 0}},
      {kIoOk, {0, 6, 0, 0, 0x24, 9, 0, 0}},
      {kIoOk, {0, 9, 0, 3, 0, 9, 0, 0, 0x01, 0x81, 0x09}},
  };
  // Both ends are included, so one of the two reads is empty at cut 0 and at cut 35. Cut 1 splits
  // the skipped length word itself, and later cuts fall inside headers and data.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    LogLines log;
    // A new reader for each cut, since it carries an unfinished message and its skip count from
    // one Feed to the next. The unfinished header at the stream's end gives neither a message nor
    // a line.
    Rot16Reader reader(log.Sink());
    std::vector<std::pair<std::uint32_t, Bytes>> read;
    const auto sink = [&](std::uint32_t status, const CSonyMessage& message) { read.emplace_back(status, BytesOf(message)); };
    reader.Feed(std::span(stream).first(cut), sink);
    reader.Feed(std::span(stream).subspan(cut), sink);
    EXPECT_EQ(read, expected) << "cut at " << cut;
    EXPECT_EQ(log.lines, expectedLines) << "cut at " << cut;
    EXPECT_EQ(reader.SkippedWords(), 1u);
  }
}

TEST(SonyMessage, ReadDataRefusesWhatWouldNotFit) {
  SocketPair pair;
  CSonyMessage message;
  message.SetHeader(kRot16SbusData, kId, 0);
  // The peer has sent nothing, so zero bytes must succeed without data to read, and 257 must be
  // refused for lack of room rather than end in a timeout.
  EXPECT_EQ(message.ReadData(pair.local, 0, 1), kIoOk);
  EXPECT_EQ(message.ReadData(pair.local, 257, 1), kIoBufferTooSmall);
  EXPECT_EQ(message.Length(), 8u);
}

TEST(SonyMessage, FormatsItsBytesAsHexWithinTheRoom) {
  char text[256];
  BuildRot16Ack(0xAB).FormatHex(text, sizeof text);
  EXPECT_STREQ(text, " 00 06 00 00 24 AB 00 00");

  CSonyMessage full;
  full.SetHeader(kRot16SbusData, kId, 256);
  full.AppendData(Bytes(256, 0xC3).data(), 256);
  full.FormatHex(text, sizeof text);
  const std::string dump(text);
  // A byte is written while 7 characters are left: 3 for itself, 3 for the dots and the
  // terminator. After 83 bytes 256 - 249 = 7 remain, so an 84th goes in, and the dots and
  // terminator fill the last 4.
  EXPECT_EQ(dump.size(), 84 * 3 + 3);
  EXPECT_EQ(dump.substr(dump.size() - 6), " C3...");

  char tiny[8] = "xxxxxxx";
  full.FormatHex(tiny, 1);
  EXPECT_STREQ(tiny, "");
  full.FormatHex(tiny, 8);  // room for one byte, then less than 7 left but enough for the dots
  EXPECT_STREQ(tiny, " 01...");
}

TEST(SonyMessage, FrameAndGroupsDecodedWithinTheirData) {
  // One byte short of the three that come before the command data.
  const Bytes shortFrame = {0x01, 0x81};
  EXPECT_FALSE(ParseSbusFrame(shortFrame));
  // The second byte, 0xE1, holds the code 1 in its low nibble and the three flags checked below in
  // its top bits, all set. The first group reads as 0x12C = 300 and 0xFFF = 4095.
  const Bytes frameBytes = {0x01, 0xE1, 0x09, 0xFF, 0x2C, 0x1F, 0xFF, 0x02, 0x00, 0x00, 0x05, 0x77};
  const auto frame = ParseSbusFrame(frameBytes);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->toAddress, 0x01);
  EXPECT_EQ(frame->fromAddress, 0x09);
  EXPECT_EQ(frame->Code(), kSbusMatrixSwitch);
  EXPECT_TRUE(frame->FromPrimary());
  EXPECT_TRUE(frame->Flag());
  EXPECT_TRUE(frame->Protect());
  // Two whole groups; the lone trailing byte is not a third.
  const std::vector<CrosspointGroup> expected{{0xFF, 300, 4095}, {0x02, 0, 5}};
  EXPECT_EQ(DecodeCrosspointGroups(frame->commandData), expected);
  std::uint8_t encoded[kCrosspointGroupSize];
  // The high nibbles differ, A for the destination and 1 for the source, so swapping them would
  // give 0x1A instead of 0xA1.
  EncodeCrosspointGroup({0x02, 0x0ABC, 0x0123}, encoded);
  EXPECT_EQ(Bytes(encoded, encoded + 4), (Bytes{0x02, 0xBC, 0xA1, 0x23}));
}

}  // namespace
}  // namespace lx::sbus
