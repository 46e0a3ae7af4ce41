// The S-record checks: what a sound record is, and how a file is taken apart.
#include <gtest/gtest.h>

#include <sstream>

#include "Utilities/Comm/SRecords.h"
#include "Utilities/Comm/testutils/SRecordText.h"

namespace {

using lx::ReadSRecordFile;
using lx::SRecordFault;
using lx::testing::SRecordLine;

// The damaged records are made from one sound record, so each differs from it in a single digit.
TEST(SRecords, FaultsOfSingleRecords) {
  const std::string good = SRecordLine(1, 0x1000, 2, {1, 2, 3});
  std::string badSum = good;
  // Swaps the last digit for another hex digit, leaving the checksum as the only thing wrong.
  badSum.back() = badSum.back() == '0' ? '1' : '0';
  std::string badCount = good;
  // The count is 06 here (two address bytes, three data bytes, one checksum byte) and becomes 07.
  // The checksum no longer fits either, but the count is the fault expected.
  badCount[3] = badCount[3] == '7' ? '8' : '7';
  struct Case {
    std::string line;
    std::string fault;
  };
  // Three bytes from 0xFFFE would need 0xFFFE, 0xFFFF and 0x10000, one more than a two-byte
  // address reaches. Ending exactly on the last address is allowed.
  const Case cases[] = {
      {good, ""},
      {SRecordLine(0, 0, 2, {'H', 'I'}), ""},
      {SRecordLine(3, 0xFFFFFFFC, 4, {1, 2, 3, 4}), ""},  // ends exactly at the top
      {SRecordLine(9, 0, 2, {}), ""},
      {badSum, "checksum does not match"},
      {badCount, "byte count does not match the record"},
      {SRecordLine(1, 0xFFFE, 2, {1, 2, 3}), "data run past the end of the address space"},
      {SRecordLine(2, 0xFFFFFF, 3, {1, 2}), "data run past the end of the address space"},
      {SRecordLine(4, 0, 2, {}), "record type S4 is not used"},
      {"S1", "not an S-record"},
      {"X1030000FC", "not an S-record"},
      {"S10300G0FC", "not a hex digit"},
      {"S10300000", "odd number of hex digits"},
      {"S10100", "record too short for its address"},
      {std::string(200, 'S'), "longer than 199 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SRecordFault(c.line), c.fault);
  }
}

// Empty lines and lines of blanks are skipped, and the carriage return is not part of the record.
TEST(SRecordFile, RecordsWithoutLineEndsAndBlankLines) {
  const std::string a = SRecordLine(1, 0, 2, {1}), b = SRecordLine(9, 0, 2, {});
  std::istringstream in(a + "\r\n\r\n  \n" + b);  // the end record has no line end
  std::vector<std::string> records;
  std::string error;
  ASSERT_TRUE(ReadSRecordFile(in, "app.mx", records, error)) << error;
  EXPECT_EQ(records, (std::vector<std::string>{a, b}));
}

TEST(SRecordFile, FirstUnsoundLineRefusesTheWholeFile) {
  std::istringstream in(SRecordLine(1, 0, 2, {1}) + "\nSx junk\n" + SRecordLine(9, 0, 2, {}));
  std::vector<std::string> records;
  std::string error;
  EXPECT_FALSE(ReadSRecordFile(in, "app.mx", records, error));
  EXPECT_EQ(error, "Line 2 of app.mx: not an S-record.");
  EXPECT_TRUE(records.empty());
}

}  // namespace
