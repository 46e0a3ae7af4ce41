// Framing, status texts, init-string parsers and the LXSP frame helpers: pure functions.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "Utilities/Comm/EnetConnLxep.h"
#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/Comm/SerialCommLxsp.h"
#include "Utilities/Comm/TrafficLog.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"

namespace {

// A socket error wins over any status code, then the code picks the text, and only code 49 looks
// further at the error ID. An ID without a text of its own, such as 99, is shown as a number.
TEST(LxepStatusText, ChosenByFlagThenCodeThenErrorId) {
  struct Case {
    bool socketError;
    std::int32_t code, errorId;
    std::string text;
  } cases[] = {
      {false, 0, 0, ""},
      {true, 0, 0, "Ethernet socket error: boom"},
      {true, 31, 0, "Ethernet socket error: boom"},
      {false, 6, 0, "Received Error response message: \"Busy\""},
      {false, 22, 0, "No socket"},
      {false, 40, 0, "Received Error response message: \"Invalid data\""},
      {false, 1, 0, "Received Error response message: \"Invalid data\""},
      {false, 49, 35, "Received Error response message: Resource Not Available"},
      {false, 49, 37, "Received Error response message: Resource In Use"},
      {false, 49, 99, "Received Error response message\nError ID = 99"},
  };
  for (const Case& c : cases) {
    CEnetConnLxepStatus status;
    if (c.socketError) status.SetError("boom", 10054);
    // Set after SetError, so the case with code 31 shows that the socket error's text still wins.
    status.m_status = c.code;
    status.m_errorId = c.errorId;
    // Filled beforehand, so that status 0 proves the text is emptied and not just left alone.
    std::string text = "stale";
    GetStatusText(status, text);
    EXPECT_EQ(text, c.text) << c.code << "/" << c.errorId;
  }
}

// Many codes are their own status, but 31 becomes 38 and 128 becomes 40. Codes without a status,
// such as 21, 27 or 0xFFFFFFFF, all end in 49.
TEST(LxepErrorReplyCode, MapsToStatus) {
  const std::pair<std::uint32_t, std::int32_t> cases[] = {
      {0, 0}, {12, 12}, {20, 20}, {21, 49}, {25, 25}, {27, 49}, {31, 38},
      {44, 44}, {49, 49}, {128, 40}, {0xFFFFFFFF, 49}};
  for (auto [code, status] : cases) EXPECT_EQ(CEnetConnLxep::MapErrorReplyCode(code), status) << code;
}

TEST(LxepHeader, ReplyHeaderConvertsFourWordsAndCopiesTheAnsweredNumber) {
  std::uint32_t words[5];
  // The answered number goes in as it came off the wire, in network order, and is copied.
  // Converting it with the other four words would swap it back on a little-endian host.
  BuildLxepReplyHeader(words, 14, 7, 20, 0x80000001u, htonl(42), true);
  const std::uint8_t expected[20] = {0, 0, 0, 14, 0, 0, 0, 7, 0, 0, 0, 20, 0x80, 0, 0, 1, 0, 0, 0, 42};
  EXPECT_EQ(std::memcmp(words, expected, 20), 0);
  // Only four words are turned back to host order; the fifth stays as received.
  ConvertWords(words, 4, false);
  EXPECT_EQ(words[3], 0x80000001u);
}

TEST(LxepStreamReader, CutsMessagesAtEverySplit) {
  auto bytes = lx::testing::LxepMessage(0x10, {1, 2, 3});
  const auto second = lx::testing::LxepReply(0x80000001u, 9);
  bytes.insert(bytes.end(), second.begin(), second.end());
  // The two messages are 28 and 20 bytes, so the 49 splits cut inside each header, inside the body
  // and exactly between the messages. Splits 0 and 48 also feed an empty piece.
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    lx::lxep::StreamReader reader;
    reader.Feed({bytes.data(), split});
    std::vector<std::vector<std::uint8_t>> got;
    while (auto m = reader.Next()) got.push_back(*m);
    // The reader has to keep an incomplete message from the first piece and finish it with this
    // one.
    reader.Feed({bytes.data() + split, bytes.size() - split});
    while (auto m = reader.Next()) got.push_back(*m);
    ASSERT_EQ(got.size(), 2u) << split;
    EXPECT_EQ(got[0].size(), 28u);
    EXPECT_EQ(got[1], second);
    EXPECT_EQ(reader.Pending(), 0u);
  }
}

TEST(LxepStreamReader, LengthOutsideLimitsBreaksTheStream) {
  // Values on both sides of the valid range: 15 is one below the 16-byte header, 8193 one above
  // the largest message.
  for (std::uint32_t length : {0u, 15u, 8193u, 0xFFFFFFFFu}) {
    auto bytes = lx::testing::LxepMessage(0x10, {});
    bytes[8] = static_cast<std::uint8_t>(length >> 24);
    bytes[9] = static_cast<std::uint8_t>(length >> 16);
    bytes[10] = static_cast<std::uint8_t>(length >> 8);
    bytes[11] = static_cast<std::uint8_t>(length);
    lx::lxep::StreamReader reader;
    reader.Feed(bytes);
    EXPECT_FALSE(reader.Next()) << length;
    // Next also returns nothing when bytes are still missing; Broken tells a stream that cannot go
    // on from one that only waits for more.
    EXPECT_TRUE(reader.Broken()) << length;
  }
}

TEST(LxepInitString, ParsesAddressAndTimeout) {
  // The T before the time-out may be left out, and a time-out that is no number gives 0. An
  // address may also stand alone. Text too long for an address is refused, even if only by
  // trailing spaces.
  struct Case {
    std::string text;
    bool ok;
    const char* address;
    std::uint32_t timeout;
  } cases[] = {
      {"E1,10.1.2.3,T750", true, "10.1.2.3", 750},
      {"e1,10.1.2.3,750", true, "10.1.2.3", 750},
      {"E1,10.1.2.3,Tx", true, "10.1.2.3", 0},
      {"10.1.2.3", true, "10.1.2.3", 5},
      {"E1", false, nullptr, 5},
      {"", false, nullptr, 5},
      {"E1,999.1.2.3", false, nullptr, 5},
      {"E1,1.2.3.4" + std::string(50, ' '), false, nullptr, 5},
      {"1111111111.2222222222", false, nullptr, 5},
  };
  for (const Case& c : cases) {
    // The time-out starts at 5, so a 5 afterwards means that the parser did not write it, either
    // for lack of the field or because the text was refused.
    std::uint32_t address = 0, timeout = 5;
    EXPECT_EQ(CEnetConnLxep::ParseInitString(c.text, address, timeout), c.ok) << c.text;
    // A refused text leaves 0xFFFFFFFF, the value inet_addr itself gives for a bad address, and
    // not the 0 set above.
    EXPECT_EQ(address, c.ok ? inet_addr(c.address) : 0xFFFFFFFFu) << c.text;
    EXPECT_EQ(timeout, c.timeout) << c.text;
  }
}

// The marker is taken in either case and with = or a colon. It counts only after an address field,
// and 99999 is refused because a port ends at 65535.
TEST(LxepInitString, CustomPortFromTheLastField) {
  const std::tuple<std::string, bool, std::uint16_t> cases[] = {
      {"E1,10.1.2.3,HP=9196", true, 9196}, {"E1,10.1.2.3,hp:5000", true, 5000},
      {"E1,10.1.2.3,T750", false, 0},      {"E1,HP=9196", false, 0},
      {"E1,10.1.2.3,HP=", false, 0},       {"E1,10.1.2.3,HP=99999", false, 0}};
  for (const auto& [text, ok, port] : cases) {
    // On failure the port must still be this 0.
    std::uint16_t got = 0;
    EXPECT_EQ(CEnetConnLxep::ParseCustomPort(text, got), ok) << text;
    EXPECT_EQ(got, port) << text;
  }
}

TEST(SocketException, RaiseErrorBuildsTextAndCode) {
  CEnetConnection connection;
  try {
    connection.RaiseError("Send has failed.", 10054);
    // Reached only if RaiseError returns, which it must never do. It needs no open connection.
    FAIL();
  } catch (const CSocketException& e) {
    EXPECT_TRUE(e.IsError());
    EXPECT_EQ(e.GetText(), "Send has failed. Error code returned was: 10054.\n");
    EXPECT_EQ(e.GetErrorCode(), 10054);
  }
}

TEST(TrafficLog, ByteDumpBreaksAfterTwentyBytes) {
  std::ostringstream out;
  // One byte more than a line holds, the smallest dump that breaks.
  std::vector<std::uint8_t> bytes(21);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  // The 2 selects the "Failed to Send: " label. The label is 16 characters wide, and the next line
  // is indented by as many so that its bytes stand under the first ones.
  lx::comm::WriteByteDump(out, 2, bytes.data(), bytes.size());
  EXPECT_EQ(out.str(),
            "Failed to Send: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 \n" +
                std::string(16, ' ') + "14 \n");
}

// The leading S may be in lower case but the parity letter may not. A baud rate of 4800, a stop
// bit digit of 3 and a missing format are all refused.
TEST(SerialInitString, ParsesPortBaudAndFormat) {
  struct Case {
    std::string text;
    bool ok;
    int port = 0;
    std::uint32_t baud = 0;
    std::uint8_t parity = 0, dataBits = 0, stopBits = 0;
  } cases[] = {
      {"S,3,38400,E72", true, 3, 38400, EVENPARITY, 7, TWOSTOPBITS},
      {"s,1,9600,N81", true, 1, 9600, NOPARITY, 8, ONESTOPBIT},
      {"S,2,115200,O81", true, 2, 115200, ODDPARITY, 8, ONESTOPBIT},
      {"S,3,4800,N81", false},  {"S,3,9600,n81", false}, {"S,3,9600", false},
      {"S,3,9600,N83", false},  {"T,3,9600,N81", false}, {"S,x,9600,N81", false},
  };
  for (const Case& c : cases) {
    int port = 0;
    std::uint32_t baud = 0;
    // NOPARITY and ONESTOPBIT are 0, so these two start at 9; otherwise a parser that never set
    // them would pass.
    std::uint8_t parity = 9, dataBits = 0, stopBits = 9;
    EXPECT_EQ(SerialComm::ParseSerialInitString(c.text, port, baud, parity, dataBits, stopBits),
              c.ok)
        << c.text;
    if (c.ok) {
      EXPECT_EQ(std::tie(port, baud, parity, dataBits, stopBits),
                std::tie(c.port, c.baud, c.parity, c.dataBits, c.stopBits))
          << c.text;
    }
  }
  int port = 0;
  std::uint32_t baud = 0;
  EXPECT_TRUE(SerialComm::ParseSerialInitStringPortBaud("S,4,19200,", port, baud));
  EXPECT_EQ(std::tie(port, baud), std::make_tuple(4, 19200u));
  // The short form needs the comma after the baud rate, here the only difference from the text
  // accepted above.
  EXPECT_FALSE(SerialComm::ParseSerialInitStringPortBaud("S,4,19200", port, baud));
}

TEST(LxspFrame, ChecksumOfTheDocumentedExample) {
  const auto frame = lx::lxsp::MakeFrame({1, 2, 3, 4}, 0x40, std::vector<std::uint8_t>{5});
  // The length 2 counts the code and the one data byte. The checksum adds all after the 0xFF: 1 +
  // 2 + 3 + 4 + 2 + 0x40 + 5 = 0x51.
  EXPECT_EQ(frame, (std::vector<std::uint8_t>{0xFF, 1, 2, 3, 4, 2, 0x40, 5, 0x51}));
  // Only a pointer is passed, so the end of the frame is found from its own length byte and the
  // buffer must hold the whole frame.
  EXPECT_TRUE(SerialCommLxsp::VerifyChecksum(frame.data()));
  auto bad = frame;
  bad[7] = 6;
  EXPECT_FALSE(SerialCommLxsp::VerifyChecksum(bad.data()));
}

TEST(LxspStatus, ErrorFramesAndFrameStatusesMap) {
  auto error = [](std::uint8_t code, std::uint8_t number) {
    return lx::lxsp::MakeFrame({0, 0, 0, 0}, code, std::vector<std::uint8_t>{number});
  };
  // Under code 0x80 the number picks the status, 1 giving 9 and 10 giving 18, and a number without
  // its own status gives 8. Codes 0x81 and 0x8F ignore it, and 0x04 is no error frame at all.
  const std::tuple<std::uint8_t, std::uint8_t, int> frames[] = {
      {0x80, 1, 9}, {0x80, 10, 18}, {0x80, 12, 8}, {0x80, 0, 8}, {0x81, 0, 19}, {0x8F, 0, 20},
      {0x04, 0, 1}};
  for (auto [code, number, status] : frames) {
    const auto f = error(code, number);
    EXPECT_EQ(SerialCommLxsp::MapErrorFrame(f.data()), status) << int(code) << "/" << int(number);
    EXPECT_EQ(SerialCommLxsp::IsErrorFrame(f.data()), code != 0x04);
    // Busy takes both the code and the number; 10 under another code would not count.
    EXPECT_EQ(SerialCommLxsp::IsBusyError(f.data()), code == 0x80 && number == 10);
  }
  // Several frame statuses share one result: 4 and 9 both give 4, while 28 and 33 give the general
  // 1.
  const std::pair<int, int> statuses[] = {{0, 0}, {1, 1}, {4, 4}, {9, 4}, {10, 26}, {11, 8},
                                          {27, 24}, {28, 1}, {29, 25}, {30, 27}, {31, 28}, {32, 6},
                                          {33, 1}};
  for (auto [in, out] : statuses) EXPECT_EQ(SerialCommLxsp::MapFrameStatus(in), out) << in;
  EXPECT_STREQ(SerialCommLxsp::SerialStatusName(18), "errorMessage_Busy");
  EXPECT_STREQ(SerialCommLxsp::SerialStatusName(28), "unknownRecvError");
  EXPECT_STREQ(SerialCommLxsp::SerialStatusName(29), "replySeriesTooLong");
  // Status 29 is the last with a name; past it the name is an empty string, not a null pointer.
  EXPECT_STREQ(SerialCommLxsp::SerialStatusName(30), "");
  // The wait is 100 ms plus a part that shrinks with the baud rate: 496 ms at 9600 and a quarter
  // of it, 124 ms, at 38400. A rate of 0 gives the 100 alone and must not be divided by.
  EXPECT_EQ(SerialCommLxsp::IdleWaitMs(9600), 596u);
  EXPECT_EQ(SerialCommLxsp::IdleWaitMs(38400), 224u);
  EXPECT_EQ(SerialCommLxsp::IdleWaitMs(0), 100u);
}

// Each number passes at most one of the three single-type tests, and types such as 263 are listed
// without passing any of them. 0 and 347 are not listed.
TEST(LxspTypeNumber, TestsMatchTheirTypes) {
  struct Case {
    std::uint32_t type;
    bool listed, is353, is666, is833;
  } cases[] = {
      {263, true, false, false, false}, {353, true, true, false, false},
      {374, true, false, false, false}, {529, true, false, false, false},
      {666, true, false, true, false},  {833, true, false, false, true},
      {0, false, false, false, false},  {347, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SerialCommLxsp::IsListedType(c.type), c.listed) << c.type;
    EXPECT_EQ(SerialCommLxsp::IsType353(c.type), c.is353) << c.type;
    EXPECT_EQ(SerialCommLxsp::IsType666(c.type), c.is666) << c.type;
    EXPECT_EQ(SerialCommLxsp::IsType833(c.type), c.is833) << c.type;
    EXPECT_EQ(SerialCommLxsp::IsType666Or833(c.type), c.is666 || c.is833) << c.type;
  }
}

}  // namespace
