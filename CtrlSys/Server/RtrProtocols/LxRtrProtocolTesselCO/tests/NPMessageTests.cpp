// The two-letter protocol's frame: building and sealing in both forms, checking received frames
// and reading their fields.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "LxRtrProtocolTesselCO/NPMessage.h"

namespace {

using lx::tessel::CNPMessage;

// Two's complement of the byte sum modulo 256, so the summed bytes plus the checksum give 0. "N0"
// is 0x4E + 0x30 = 126, and 256 - 126 = 130 gives "82". The outer modulo turns 256 into 0 when the
// sum is a multiple of 256; without it the result would need three digits and not fit in text.
std::string Checksum(const std::string& fromFormLetter) {
  unsigned sum = 0;
  for (unsigned char c : fromFormLetter) sum += c;
  char text[3];
  std::snprintf(text, sizeof text, "%02X", (256 - sum % 256) % 256);
  return text;
}

// The leading 0x01 is not part of the sum. A non-empty checksum replaces the computed one, which
// lets a test send a wrong or oddly written sum in an otherwise good frame.
std::string NativeFrame(const std::string& payload, const std::string& checksum = "") {
  const std::string body = "N0" + payload;
  return "\x01" + body + (checksum.empty() ? Checksum(body) : checksum) + "\x04";
}

// Clearing first lets one message object receive several frames in turn. A byte that Append
// refuses fails the frame just as a failed Validate does.
bool Receive(CNPMessage& m, const std::string& bytes) {
  m.Clear();
  for (unsigned char c : bytes)
    if (!m.Append(c)) return false;
  return m.Validate();
}

std::string Sent(const CNPMessage& m) {
  const auto f = m.Frame();
  return {f.begin(), f.end()};
}

TEST(NPMessage, BuildsAndSealsTheNativeForm) {
  CNPMessage m;
  EXPECT_FALSE(m.SetCommand("Q"));
  EXPECT_FALSE(m.Seal()) << "no command";
  ASSERT_TRUE(m.SetCommand("QD"));
  ASSERT_TRUE(m.AddField("X"));
  ASSERT_TRUE(m.Seal());
  EXPECT_EQ(Sent(m), NativeFrame("QD\tX"));
  CNPMessage hex;
  ASSERT_TRUE(hex.SetCommand("PR") && hex.AddField("MON1") && hex.AddHexField(0x2A));
  ASSERT_TRUE(hex.Seal());
  EXPECT_EQ(Sent(hex), NativeFrame("PR\tMON1\t0000002A"));
}

TEST(NPMessage, TheRclFormCarriesSessionAndTheLowEightBitsOfTheSequence) {
  struct Case {
    std::int32_t counter;
    const char* digits;
  };
  // 256 keeps its low eight bits and goes out as 00, yet the counters 0 and 65535 both go out as
  // 01.
  for (const Case& c : {Case{1, "01"}, Case{0xAB, "AB"}, Case{256, "00"}, Case{65535, "01"}, Case{0, "01"}}) {
    CNPMessage m(true);
    m.SetSession("7Q");
    m.SetSequence(c.counter);
    ASSERT_TRUE(m.SetCommand("RC"));
    ASSERT_TRUE(m.Seal());
    const std::string body = std::string("R7Q00") + c.digits + "0000FFFFRC";
    EXPECT_EQ(Sent(m), "\x01" + body + Checksum(body) + "\x04") << c.counter;
  }
}

// A refused field must leave the message as it was: the shorter field still fits afterwards, and
// sealing then fills the frame to exactly 116 bytes.
TEST(NPMessage, AFieldThatWouldLeaveNoRoomForTheTrailerIsRefused) {
  CNPMessage m;
  ASSERT_TRUE(m.SetCommand("TD"));
  EXPECT_FALSE(m.AddField(std::string(111, 'A')));  // 3 + 2 + 1 + 111 + 3 = 120 > 116
  EXPECT_TRUE(m.AddField(std::string(107, 'A')));   // exactly 116
  ASSERT_TRUE(m.Seal());
  EXPECT_EQ(m.Length(), 116u);
}

TEST(NPMessage, ReceivedFramesAreCheckedStrictly) {
  struct Case {
    std::string bytes;
    bool valid;
    const char* why;
  };
  const std::string good = NativeFrame("ER\t00\tBK");
  // A payload whose checksum has a letter digit, sent in lower case.
  std::string payload = "QD\tX";
  while (Checksum("N0" + payload).find_first_of("ABCDEF") == std::string::npos) payload += "X";
  // The loop above made sure of a letter digit, since lowering a sum of plain digits would change
  // nothing and the frame would stay valid.
  std::string lowerSum = Checksum("N0" + payload);
  for (char& c : lowerSum) c = static_cast<char>(std::tolower(c));
  // The bad form letter and the short frame (1 + 2 + 2 + 1 = 6 bytes) carry correct checksums, so
  // the sum cannot be what rejects them.
  const Case cases[] = {
      {good, true, "a good frame"},
      {NativeFrame("QD\tX", "00"), false, "wrong checksum"},
      {NativeFrame(payload, lowerSum), false, "checksum written in lower case"},
      {"\x01X0ER" + Checksum("X0ER") + "\x04", false, "unknown form letter"},
      {"\x01N0" + Checksum("N0") + "\x04", false, "shorter than 8 bytes"},
      {good.substr(0, good.size() - 1) + "\x05", false, "no EOT"},
  };
  for (const Case& c : cases) {
    CNPMessage m;
    EXPECT_EQ(Receive(m, c.bytes), c.valid) << c.why;
  }
  // 1 + 2 + 113 + 1 = 117 bytes, one more than the longest frame that can be built.
  CNPMessage m;
  EXPECT_FALSE(Receive(m, "\x01N0" + std::string(113, 'A') + "\x04")) << "117 bytes do not fit";
}

TEST(NPMessage, ErrorRepliesAndFieldsAreRead) {
  CNPMessage m;
  ASSERT_TRUE(Receive(m, NativeFrame("ER\tA3\tQD")));
  EXPECT_EQ(m.GetErrorCode(), 0xA3);
  EXPECT_EQ(m.ErrorCommand(), "QD");
  ASSERT_TRUE(Receive(m, NativeFrame("ER\t00\tBK")));
  EXPECT_EQ(m.GetErrorCode(), 0);
  // No tab follows ER here, so there is no code field to read and the result is -1, which stays
  // apart from the valid code 0 above.
  ASSERT_TRUE(Receive(m, NativeFrame("ERX00")));
  EXPECT_EQ(m.GetErrorCode(), -1);
  ASSERT_TRUE(Receive(m, NativeFrame("DQ\tMON1\t2\tP\tx\tCAM1\t00000005\tOPER\t")));
  // The text leaves out the form letter and the checksum and shows tabs as commas; the empty last
  // field remains as a trailing comma.
  EXPECT_EQ(m.ToText(), "0DQ,MON1,2,P,x,CAM1,00000005,OPER,");
  std::string name;
  EXPECT_TRUE(m.GetFieldText(name));
  EXPECT_EQ(name, "MON1");
  EXPECT_EQ(m.GetFieldHex(), 2u);
  EXPECT_EQ(m.GetFieldChar(), 'P');
  // Reading has a position that moves one field per call. This result is dropped on purpose: the
  // call steps over "x" so that CAM1 comes next.
  m.GetFieldChar();
  std::string_view source;
  EXPECT_TRUE(m.NextField(source));
  EXPECT_EQ(source, "CAM1");
  EXPECT_EQ(m.GetFieldHex8(), 5u);

  CNPMessage rcl(true);
  // Between the sequence 01 and FFFF stands 0001, where a frame built for sending has 0000; its
  // last digit is the status character checked below.
  const std::string body = "R7Q0001000" "1FFFFER\t8D\tQD\tSTD:MON1";
  ASSERT_TRUE(Receive(rcl, "\x01" + body + Checksum(body) + "\x04"));
  EXPECT_EQ(rcl.StatusChar(), '1');
  EXPECT_EQ(rcl.GetErrorCode(), 0x8D);
  std::string argument;
  EXPECT_TRUE(rcl.GetErrorArgument(argument));
  EXPECT_EQ(argument, "STD:MON1");
}

}  // namespace
