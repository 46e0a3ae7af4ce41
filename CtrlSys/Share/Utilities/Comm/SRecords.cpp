/*
 * Reads a file of S-records and checks each record's form, byte count, checksum and address range.
 * ReadSRecordFile passes the non-blank lines to SRecordFault, which returns an empty string for a
 * good record or the reason it is bad. The first fault ends the read and empties the list, so a
 * caller gets the whole file or nothing.
 */
#include "Utilities/Comm/SRecords.h"

#include <cctype>
#include <cstdint>

namespace lx {

namespace {

// Address bytes by record type; 0 marks the reserved type 4.
constexpr std::size_t kAddressBytes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDataRecord(int type) { return type >= 1 && type <= 3; }

}  // namespace

std::string SRecordFault(const std::string& line) {
  if (line.size() > kMaxSRecordChars) {
    return "longer than " + std::to_string(kMaxSRecordChars) + " characters";
  }
  // Restricting the type to a decimal digit also keeps it within the ten entries of kAddressBytes.
  if (line.size() < 4 || line[0] != 'S' || HexValue(line[1]) < 0 || HexValue(line[1]) > 9) {
    return "not an S-record";
  }
  const int type = HexValue(line[1]);
  const std::size_t addressBytes = kAddressBytes[type];
  if (addressBytes == 0) return "record type S4 is not used";
  if (line.size() % 2 != 0) return "odd number of hex digits";
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 2; i < line.size(); i += 2) {
    const int high = HexValue(line[i]), low = HexValue(line[i + 1]);
    if (high < 0 || low < 0) return "not a hex digit";
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  // The count covers address, data and checksum but not itself.
  if (bytes[0] != bytes.size() - 1) return "byte count does not match the record";
  if (bytes[0] < addressBytes + 1) return "record too short for its address";
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
  // The checksum is the complement of the low byte of the sum: S9030000FC sums to 03, whose
  // complement is FC.
  if (static_cast<std::uint8_t>(~sum) != bytes.back()) return "checksum does not match";
  if (IsDataRecord(type)) {
    std::uint64_t address = 0;
    for (std::size_t i = 1; i <= addressBytes; ++i) address = address << 8 | bytes[i];
    const std::uint64_t dataBytes = bytes[0] - addressBytes - 1;
    // A run may end exactly at the limit: S1 data at FFFE may hold 2 bytes (65534 + 2 = 65536),
    // not 3. 64-bit arithmetic keeps the 4-byte case from overflowing.
    if (address + dataBytes > (std::uint64_t{1} << (8 * addressBytes))) {
      return "data run past the end of the address space";
    }
  }
  return {};
}

bool ReadSRecordFile(std::istream& in, const std::string& name, std::vector<std::string>& records,
                     std::string& error) {
  records.clear();
  error.clear();
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    // Blank lines count here, so the reported number matches the line in the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool blank = line.find_first_not_of(" \t") == std::string::npos;
    if (blank) continue;
    const std::string fault = SRecordFault(line);
    // Tested before adding, so a file with exactly kMaxSRecords records passes.
    if (fault.empty() && records.size() == kMaxSRecords) {
      error = name + " holds more than " + std::to_string(kMaxSRecords) + " records.";
    } else if (!fault.empty()) {
      error = "Line " + std::to_string(number) + " of " + name + ": " + fault + ".";
    }
    if (!error.empty()) {
      records.clear();
      return false;
    }
    records.push_back(line);
  }
  return true;
}

}  // namespace lx
