/*
 * Exercises the wire layer on its own, with byte vectors and frame buffers in memory and no
 * connection. Status codes are translated in both directions, frames are built and their headers
 * checked, and texts and messages go through a Writer and come back through a Reader. A round trip
 * alone would miss an error made alike in encoding and decoding, so sizes, single bytes and
 * literal codes are checked as well. Malformed bodies must end in DecodeError.
 */
#include <gtest/gtest.h>

#include "Utilities/EECP/EECPBuffer.h"
#include "Utilities/EECP/EECPMessages.h"
#include "Utilities/EECP/EECPStatus.h"

using namespace lx::eecp;

// Several statuses share one code, so a round trip need not return what was sent: sLxInvalidID
// goes out as 1 and comes back as sLxInvalidArgument.
TEST(EECPStatus, TranslatesBothWaysWithTheTablesLosses) {
  struct Case { LxStatus sent; std::uint32_t code; LxStatus received; };
  const Case cases[] = {
      {sLxSuccess, 0, sLxSuccess},
      {sLxInvalidDevice, 1, sLxInvalidArgument},
      {sLxInvalidID, 1, sLxInvalidArgument},
      {sLxRouterOffline, 20, sLxNotActive},
      {sLxShuttingDown, 20, sLxNotActive},
      {sLxCommReadWriteError, 7, sLxCommReadWriteError},
      {sLxFreeSrc, 19, sLxFreeSrc},
      {sLxDstLocked, 12, sLxDstLocked},
      {sLxPartialSuccess, 2, sLxUnknownSWError},
      {sLxCannotGoActive, 39, sLxCannotGoActive},
      {sLxNonCompatiblePortTypes, 48, sLxNonCompatiblePortTypes},
      {sLxFailedFileIO, 50, sLxFailedFileIO},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LxStatusToEECPStatus(c.sent), c.code) << c.sent;
    EXPECT_EQ(EECPStatusToLxStatus(c.code), c.received) << c.code;
  }
  // Codes without a status of their own still need an answer, even the largest 32-bit value, which
  // lies far beyond the end of the table.
  for (std::uint32_t code : {27u, 29u, 31u, 36u, 37u, 49u, 0xFFFFFFFFu})
    EXPECT_EQ(EECPStatusToLxStatus(code), sLxUnknownSWError) << code;
  EXPECT_EQ(EECPStatusToLxStatus(35), sLxFailedResourceAlloc);
  // Codes 6 and 7 are both received as sLxCommReadWriteError, but that status is sent as 7.
  EXPECT_EQ(EECPStatusToLxStatus(6), sLxCommReadWriteError);
}

TEST(EECPBuffer, FramesRepliesAndRefusesToGrowPastTheLimit) {
  CEECPBuffer request;
  request.StartRequest(kDevTake, 7);
  request.SealLength();
  EXPECT_EQ(request.Length(), 16u);
  EXPECT_TRUE(IsSoundHeader(request.Bytes()));

  CEECPBuffer error;
  // The reply has its own sequence number, 3, and takes the number it answers, 7, from the
  // request. Its 24 bytes are the 16-byte header, the answered sequence and the status, which is
  // therefore word 5. Word 2 already holds the full length without a SealLength call here.
  error.StartReply(request, kErrorReply, 3);
  error.AppendStatus(20);
  EXPECT_EQ(error.Length(), 24u);
  EXPECT_EQ(error.Word(2), 24u);
  EXPECT_EQ(error.AnsweredSequence(), 7u);
  EXPECT_EQ(error.Word(5), 20u);

  CEECPBuffer big;
  // The buffer may grow to 131072 bytes, one more than the longest frame the header check accepts.
  EXPECT_NO_THROW(big.Grow(131072));
  EXPECT_THROW(big.Grow(131073), CEECPBufferException);
}

TEST(EECPBuffer, HeaderCheckAcceptsOnlyProtocol14AndLengths16To131071) {
  struct Case { std::uint32_t protocol, length; bool sound; };
  for (const Case& c : {Case{14, 16, true}, Case{14, 131071, true}, Case{14, 131072, false},
                        Case{14, 15, false}, Case{12, 16, false}}) {
    // Only the protocol at byte 0 and the length at byte 8 are filled in, so the check must not
    // depend on the other two words.
    std::uint8_t h[16] = {};
    PutWord(h, c.protocol);
    PutWord(h + 8, c.length);
    EXPECT_EQ(IsSoundHeader(h), c.sound) << c.protocol << " " << c.length;
  }
}

TEST(EECPWire, TextFormsRoundTripAndKeepTheirLayout) {
  std::vector<std::uint8_t> bytes;
  Writer w(bytes);
  w.ShortName("ABCDEFGH");   // exactly 8 units: no terminator
  w.ShortName("Cam 1");      // padded with spaces, which stay part of the name
  w.CountedUtf8("");
  w.CountedWide("Studio \xC3\xA9");
  w.NarrowShortName("Caf\xC3\xA9");  // the code page's byte 0xE9, then spaces
  // In order: two short names of eight 16-bit units, an empty text's count, a count with eight
  // units (the accented letter is two bytes in UTF-8 but one unit here), and eight narrow bytes.
  // The last field starts at 56, which puts its fourth character at byte 59.
  ASSERT_EQ(bytes.size(), 16u + 16u + 4u + 4u + 16u + 8u);
  EXPECT_EQ(bytes[33], 0u);  // the empty counted text is its count alone
  EXPECT_EQ(bytes[59], 0xE9u);
  Reader r(bytes);
  EXPECT_EQ(r.ShortName(), "ABCDEFGH");
  EXPECT_EQ(r.ShortName(), "Cam 1   ");
  EXPECT_EQ(r.CountedUtf8(), "");
  EXPECT_EQ(r.CountedWide(), "Studio \xC3\xA9");
  EXPECT_EQ(r.NarrowShortName(), "Caf\xC3\xA9    ");
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(EECPMessages, RequestsAndRepliesRoundTrip) {
  DevTakeRequest take;
  take.head = {5, 100};
  take.items = {{1, 200, 1, kTakeAutomatic}, {2, 201, 2, kTakeChop | kTakeNoTielines}};
  CEECPBuffer frame;
  EncodeRequest(frame, 9, take);
  // The 12 bytes are the two head words and the item count; each item adds four words.
  EXPECT_EQ(frame.Length(), 16u + 12u + 2 * 16u);
  auto back = Decode<DevTakeRequest>(frame);
  EXPECT_EQ(back.head, take.head);
  ASSERT_EQ(back.items.size(), 2u);
  EXPECT_EQ(back.items[1].flags, kTakeChop | kTakeNoTielines);

  GetContentsForCategoryReply contents;
  // The literal is split because "c" is a hex digit and would otherwise be read as part of the
  // \xA9 escape.
  contents.items = {{7, {{1, "VTR"}, {2, "\xC3\xA9" "cran"}}}, {8, {}}};
  EncodeReply(frame, 10, 9, contents);
  EXPECT_EQ(frame.AnsweredSequence(), 9u);
  auto c = Decode<GetContentsForCategoryReply>(frame);
  ASSERT_EQ(c.items.size(), 2u);
  EXPECT_EQ(c.items[0].devices[1].name, "\xC3\xA9" "cran");
  EXPECT_TRUE(c.items[1].devices.empty());

  RtrStatusChangeMessage change{kRtrStatusChangeEx, {{0, 3, 40, 12, 99, 5, 0}}};
  std::vector<std::uint8_t> body;
  Writer w(body);
  change.Encode(w);
  EXPECT_EQ(body.size(), 4u + 28u);
  Reader r(body);
  // The body holds only the count and one record of seven words, so the message code has to be
  // handed to Decode separately.
  EXPECT_EQ(RtrStatusChangeMessage::Decode(r, kRtrStatusChangeEx).records[0].actualInput, 99u);
}

TEST(EECPMessages, PathOperationsHaveTheirOwnCodesSoItemsStayAligned) {
  // lock, protect, release, force release, path protect, path lock; destination then source.
  const Word32 expected[][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}, {10, 11}};
  for (Word32 op = 0; op < 6; ++op) {
    // The code is twice the operation, plus one for a source: operation 5 gives 10 and 11.
    EXPECT_EQ(LprOperationCode(op, false), expected[op][0]);
    EXPECT_EQ(LprOperationCode(op, true), expected[op][1]);
  }
  SetDevLPRRequest req;
  req.head = {1};
  req.items = {{LprOperationCode(5, false), 10, 1}, {LprOperationCode(0, true), 11, 2}};
  CEECPBuffer frame;
  EncodeRequest(frame, 1, req);
  auto back = Decode<SetDevLPRRequest>(frame);
  // The second item is the one checked, since it reads correctly only if the first was consumed at
  // its exact size.
  EXPECT_EQ(back.items[1].id, 11u);
  EXPECT_EQ(back.items[1].sub, 2u);
}

// The by-name requests carry names each ended by "," and the last by 0x04, as the server and
// the peer plug-in read them; the status reply is one text of "<destination>,<source>;" pairs.
TEST(EECPMessages, ByNameRequestsCarrySeparatedNames) {
  DeviceSimpleStatusByNameRequest status;
  status.names = {"VTR 1", "MON"};
  std::vector<std::uint8_t> body;
  Writer w(body);
  status.Encode(w);
  const std::string text = "VTR 1,MON\x04";
  // The text starts after the four-byte count of names.
  EXPECT_EQ(std::string(body.begin() + 4, body.end()), text);
  Reader r(body);
  EXPECT_EQ(DeviceSimpleStatusByNameRequest::Decode(r).names, status.names);

  DevLPRRequestByNameRequest lpr;
  lpr.vl = 3;
  lpr.names = {"CAM"};
  // The Writer appends to this same vector, so clearing it starts a new body. Each Reader is made
  // after encoding, because growth can move the vector's storage.
  body.clear();
  lpr.Encode(w);
  Reader lr(body);
  const auto back = DevLPRRequestByNameRequest::Decode(lr);
  EXPECT_EQ(back.vl, 3u);
  EXPECT_EQ(back.names, lpr.names);

  DeviceSimpleStatusByNameReply reply;
  reply.entries = {{"MON", "VTR 1"}, {"REC", "Unknown"}};
  body.clear();
  reply.Encode(w);
  EXPECT_EQ(std::string(body.begin() + 4, body.end()), "MON,VTR 1;REC,Unknown\x04");
  Reader rr(body);
  EXPECT_EQ(DeviceSimpleStatusByNameReply::Decode(rr).entries, reply.entries);

  DevLPRRequestByNameReply named;
  named.entries = {{7, 3, 1, "OPERATOR"}};
  body.clear();
  named.Encode(w);
  // The user name takes a fixed kUserNameBytes after three words, whatever its length.
  EXPECT_EQ(body.size(), 4u + 12u + kUserNameBytes);
  Reader nr(body);
  EXPECT_EQ(DevLPRRequestByNameReply::Decode(nr).entries[0].user, "OPERATOR");

  // A count of names the body does not hold is refused.
  body.clear();
  w.Word(3);
  w.Raw(std::vector<std::uint8_t>{'A', ','});
  Reader shortList(body);
  EXPECT_THROW(DeviceSimpleStatusByNameRequest::Decode(shortList), DecodeError);
}

TEST(EECPMessages, ShortOrOvercountedBodiesAreRefused) {
  std::vector<std::uint8_t> body;
  Writer w(body);
  // Multiplied by an item size that is a multiple of four, this count wraps to zero in 32-bit
  // arithmetic, so a length check done that way would let it pass.
  w.Word(0x40000000);  // a count no frame can hold
  Reader r(body);
  EXPECT_THROW(DevXPTStatusReply::Decode(r), DecodeError);
  Reader empty(std::span<const std::uint8_t>{});
  EXPECT_THROW(SalvoRequest::Decode(empty), DecodeError);
}

TEST(EECPMessages, SharedReplyCodes) {
  // Literal values pin the wire codes, so a changed constant shows here even if both ends still
  // agree. Each has the top bit set.
  EXPECT_EQ(ExpectedReplyCode(kFindMnemonics), 0x80003012u);
  EXPECT_EQ(ExpectedReplyCode(kGetMnemonicsStrictEx), 0x80003022u);
  EXPECT_EQ(ExpectedReplyCode(kDeviceSimpleStatus), 0x80003006u);
  EXPECT_EQ(ExpectedReplyCode(kGetOutputsForInput), 0x80003007u);
  EXPECT_EQ(ExpectedReplyCode(kRtrRegisterEx), 0x80003005u);
  EXPECT_EQ(ExpectedReplyCode(kDevTake), 0x80003000u);
}
