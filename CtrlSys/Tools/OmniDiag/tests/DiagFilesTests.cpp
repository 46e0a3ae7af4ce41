// The tool's files: header, scramble maps (text, binary, report) and port types.
#include <gtest/gtest.h>

#include <sstream>

#include "OmniDiag/Core/DiagFiles.h"

namespace {

using namespace lx::omnidiag;

const FileHeaderTexts kTexts{"OmniDiag", "Quorvex", "1.2.3.4"};
constexpr std::time_t kWhen = 1700000000;

std::string Header(const std::string& fileType) {
  std::ostringstream out;
  WriteFileHeader(out, kTexts, fileType, kWhen);
  return out.str();
}

TEST(OmniDiagFiles, HeaderHasTwelveLinesAndItsVersionReadsBack) {
  const std::string header = Header("Scramble Map File");
  std::istringstream lines(header);
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[2], "# OmniDiag; Quorvex");
  EXPECT_EQ(all[4], "# Scramble Map File");
  EXPECT_EQ(all[8].size(), 2u + 24u);  // asctime's 24 characters, no newline of its own
  EXPECT_EQ(all[9], "#");
  EXPECT_EQ(all[11], "$Version:1.2.3.4");

  const std::pair<std::string, bool> versions[] = {
      {header, true},
      {"# c\n$Version:4.3.0\n", true},
      {"$Version:4-3-0\n", false},
      {"$Version:4.3\n", false},
      {"# only comments\n", false},
      {"256\n$Version:1.2.3\n", false},
  };
  for (const auto& [text, ok] : versions) {
    std::istringstream in(text);
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(ReadFileVersion(in, a, b, c), ok) << text;
  }
}

TEST(OmniDiagFiles, ScrambleMapRoundTripsAndBadFilesLeaveTheDefault) {
  ScrambleMap map = DefaultScrambleMap(128, 64);
  EXPECT_EQ(map.inputs.a12[127], 128);
  EXPECT_EQ(map.inputs.a12[128], kUnassignedCode);
  EXPECT_EQ(map.outputs.a34[0], kUnassignedCode);
  map.inputs.a12[3] = 700;
  map.inputs.descriptions[3] = "Camera 4";
  map.outputs.a34[255] = 12;
  std::ostringstream out;
  WriteScrambleMap(out, map, kTexts, kWhen);
  std::istringstream in(out.str());
  ScrambleMap read;
  ASSERT_EQ(ReadScrambleMap(in, 128, 64, read), FileResult::kOk);
  EXPECT_EQ(read, map);

  const std::string head = Header("Scramble Map File");
  const std::string bad[] = {
      "no header\n256\n",
      head + "300\n",
      head + "2\n1 2 \"a\"\n",           // fewer lines than counted
      head + "1\n1 x \"a\"\n\n0\n",       // not a number
      head + "1\n70000 1 \"a\"\n\n0\n",   // beyond 16 bits
  };
  for (const std::string& text : bad) {
    std::istringstream file(text);
    ScrambleMap got;
    EXPECT_EQ(ReadScrambleMap(file, 128, 64, got), FileResult::kInvalidFormat) << text;
    EXPECT_EQ(got, DefaultScrambleMap(128, 64));
  }

  std::istringstream unquoted(head + "1\n5 6 no quotes\n\n1\n7 8 \"x\n");
  ASSERT_EQ(ReadScrambleMap(unquoted, 128, 64, read), FileResult::kOk);
  EXPECT_EQ(read.inputs.a12[0], 5);
  EXPECT_EQ(read.inputs.descriptions[0], "");
  EXPECT_EQ(read.outputs.a34[0], 8);
  EXPECT_EQ(read.outputs.descriptions[0], "");
  EXPECT_EQ(read.inputs.a12[1], 2);  // the rest stays the default
}

TEST(OmniDiagFiles, BinaryMapBlocksAtTheirOffsets) {
  std::vector<std::uint8_t> bytes(kBinaryMapBytes, 0x41);
  const auto put16 = [&](std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<std::uint8_t>(v);
    bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(0, 0x1234);
  put16(1024 + 2, 0xFFFF);
  put16(12800 + 510, 77);
  put16(13824, 78);
  bytes[2048 + 2] = 0;  // the first input's description "AA"
  ScrambleMap map;
  ASSERT_EQ(ReadBinaryScrambleMap(bytes, 16, 16, map), FileResult::kOk);
  EXPECT_EQ(map.inputs.a12[0], 0x1234);
  EXPECT_EQ(map.inputs.a34[1], kUnassignedCode);
  EXPECT_EQ(map.outputs.a12[255], 77);
  EXPECT_EQ(map.outputs.a34[0], 78);
  EXPECT_EQ(map.inputs.descriptions[0], "AA");
  EXPECT_EQ(map.outputs.descriptions[9], std::string(20, 'A'));  // the 21st byte is no text

  bytes.pop_back();
  EXPECT_EQ(ReadBinaryScrambleMap(bytes, 16, 16, map), FileResult::kInvalidFormat);
  EXPECT_EQ(map, DefaultScrambleMap(16, 16));
}

TEST(OmniDiagFiles, ReportRowsAndUnassignedCodes) {
  ScrambleMap map = DefaultScrambleMap(2, 1);
  map.inputs.descriptions[1] = "VTR";
  std::ostringstream out;
  WriteScrambleReport(out, map, kTexts, kWhen, 10, 20);
  const std::string report = out.str();
  EXPECT_NE(report.find("\n\n\nScramble Table Size: 256\n\n\nInput----------\n\tController\n"
                        "\tAddr\t\tA1A2\t\tA3A4\t\tDescription\n\t10\t\t\t1\t\t\t--\t\t\t\n"
                        "\t11\t\t\t2\t\t\t--\t\t\tVTR\n"),
            std::string::npos);
  EXPECT_NE(report.find("\n\nOutput----------\n\tController\n\tAddr\t\tA1A2\t\tA3A4\t\tDescription\n"
                        "\t20\t\t\t1\t\t\t--\t\t\t\n\t21\t\t\t--\t\t\t--\t\t\t\n"),
            std::string::npos);
}

TEST(OmniDiagFiles, PortTypeFileIsAlways256Bytes) {
  std::vector<std::uint8_t> types(128, 3), bytes;
  types[0] = 9;
  ASSERT_EQ(EncodePortTypes(types, bytes), FileResult::kOk);
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(bytes[127], 3);
  EXPECT_EQ(bytes[128], 0);
  EXPECT_EQ(bytes[255], 0);
  std::vector<std::uint8_t> read;
  ASSERT_EQ(DecodePortTypes(bytes, 128, read), FileResult::kOk);
  EXPECT_EQ(read, types);
  EXPECT_EQ(PortTypeName(read[0]), "Unknown");
  EXPECT_EQ(PortTypeName(6), "207M Controlled");

  bytes.resize(255);
  EXPECT_EQ(DecodePortTypes(bytes, 128, read), FileResult::kInvalidFormat);
  EXPECT_EQ(EncodePortTypes(std::vector<std::uint8_t>(257), bytes), FileResult::kInvalidFormat);
}

}  // namespace
