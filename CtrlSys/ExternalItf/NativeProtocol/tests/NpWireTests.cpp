#include <gtest/gtest.h>

#include "ExternalItf/NativeProtocol/NpWire.h"

namespace lx::np {
namespace {

std::string Frame(std::string_view body) {  // "N", address, command and fields
  std::string frame(1, kSoh);
  frame += body;
  frame += HexUpper(Checksum(body), 2);
  frame += kEot;
  return frame;
}

TEST(NpWire, BuildsTheFramesOfTheWorkedExamples) {
  NpMessage bk;
  bk.SetCommand("BK");
  EXPECT_EQ(bk.Finish(), std::string("\x01N0BKF5\x04"));
  NpMessage er;
  er.SetCommand("ER");
  er.AddField("00");
  er.AddField("BK");
  er.AddClosingTabs(1);
  EXPECT_EQ(er.Finish(), std::string("\x01N0ER\t00\tBK\tE3\x04"));
}

TEST(NpWire, FrameCheckTakesLengthsAndAddressesInRangeOnly) {
  const std::string bk = "\x01N0BKF5\x04";
  const struct {
    std::string frame;
    bool accepted;
  } cases[] = {
      {bk, true},
      {"\x01N0BKzz\x04", true},  // the checksum is not compared
      {"\x01N BKF5\x04", false},
      {"\x01N\x7F" "BKF5\x04", false},
      {"\x01X0BKF5\x04", false},
      {"\x01N0BK5\x04", false},  // 7 bytes
      {Frame("N0QD\t" + std::string(107, 'A')), true},   // 116 bytes
      {Frame("N0QD\t" + std::string(108, 'A')), false},  // 117 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(CheckFrame(c.frame) != 0, c.accepted) << c.frame.size();
  EXPECT_EQ(CheckFrame(bk), CommandKey('B', 'K'));
  EXPECT_NE(CommandKey("QD"), CommandKey("Qd"));
}

TEST(NpWire, MessageRefusesWhatWouldPassItsLimit) {
  NpMessage message;
  message.SetCommand("DQ");
  EXPECT_TRUE(message.AddField(std::string(107, 'x')));  // 5 + 1 + 107 = 113
  EXPECT_FALSE(message.AddField(""));
  EXPECT_FALSE(message.AddBitmap(1));
  const auto frame = message.Finish();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->size(), 116u);
  NpMessage noCommand;
  EXPECT_FALSE(noCommand.Finish());
  NpMessage badAddress;
  badAddress.SetCommand("ER");
  badAddress.SetAddress(' ');
  EXPECT_FALSE(badAddress.Finish());
}

TEST(NpWire, ParameterAndFields) {
  EXPECT_EQ(RequestParameter("\x01N0TD\tDST01\tSRC02\t3zz\x04"), "DST01\tSRC02\t3");
  EXPECT_EQ(RequestParameter("\x01N0BKzz\x04"), "");
  EXPECT_EQ(SplitFields("a\t\tb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitFields(""), (std::vector<std::string>{""}));
  EXPECT_EQ(ParseHexPrefix("1fZ"), 0x1Fu);
  EXPECT_EQ(ParseHexPrefix("zz"), 0u);
  EXPECT_EQ(ParseHexPrefix("fffffffff"), 0xFFFFFFFFu);
  EXPECT_EQ(ParseDecimalPrefix("12a"), 12u);
}

TEST(NpFrameReader, ReassemblesFramesWhateverTheReads) {
  const std::string a = "\x01N0BKF5\x04";
  const std::string b = "\x01N0TD\tDST01\tSRC02zz\x04";
  const struct {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> frames;
  } cases[] = {
      {"two frames in one read", {a + b}, {a, b}},
      {"a frame over three reads", {b.substr(0, 4), b.substr(4, 6), b.substr(10)}, {b}},
      {"one byte at a time", [&] {
         std::vector<std::string> bytes;
         for (char c : b) bytes.emplace_back(1, c);
         return bytes;
       }(), {b}},
      {"EOT and junk between frames", {"\x04\x04" + a + "junk\x04" + b}, {a, b}},
      {"an unfinished frame gives way to the next SOH", {"\x01N0TD\tDS", a}, {a}},
      {"a NUL drops the frame it is in", {std::string("\x01N0B\0KF5\x04", 9) + a}, {a}},
      {"a frame past 116 bytes comes as its head", {"\x01N0QD\t" + std::string(200, 'A') + "\x04" + a}, {"\x01N0QD\x04", a}},
      {"a frame past 116 bytes without its EOT gives way to the next SOH", {"\x01N0QD\t" + std::string(200, 'A') + a}, {a}},
  };
  for (const auto& c : cases) {
    NpFrameReader reader;
    std::vector<std::string> frames;
    for (const std::string& read : c.reads) {
      reader.Feed(read);
      while (auto frame = reader.Next()) frames.push_back(*frame);
    }
    EXPECT_EQ(frames, c.frames) << c.what;
  }
}

TEST(NpFrameReader, NulPaddingPeersHaveNulsReadAsSubstitutes) {
  NpFrameReader reader(true);
  reader.Feed(std::string("\x01N0QD\t\0\0zz\x04", 11));
  EXPECT_EQ(reader.Next(), std::string("\x01N0QD\t\x1A\x1Azz\x04"));
}

}  // namespace
}  // namespace lx::np
