// The S-record image files downloaded into flash memories: one record a line, each checked
// before it is sent or taken, since a flash loader writes what it is given. A record is 'S', its
// type (0-3, 5-9), the byte count and then address, data and checksum as hex pairs; the count
// must match the bytes that follow, the checksum must be the ones' complement of the sum of
// count, address and data bytes, and the data must lie inside the address space of the type.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace lx {

// The longest line a record request carries, and the most records one file may
// hold.
inline constexpr std::size_t kMaxSRecordChars = 199;
inline constexpr std::size_t kMaxSRecords = 1u << 20;

// Empty when the line is a sound record, else why not.
std::string SRecordFault(const std::string& line);

// The records of a file, without line ends; blank lines are skipped, and a last line without
// a line end is a record too. False, with "Line N of <name>: <fault>", for the first line
// that is not a sound record, or when the file holds more than kMaxSRecords records.
bool ReadSRecordFile(std::istream& in, const std::string& name, std::vector<std::string>& records,
                     std::string& error);

}  // namespace lx
