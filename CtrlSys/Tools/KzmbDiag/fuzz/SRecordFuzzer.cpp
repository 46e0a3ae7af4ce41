// The S-record image files of the flash download: any bytes give a result, never a crash, a
// read past them, or a record that fails the checks yet is kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Utilities/Comm/SRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> records;
  std::string error;
  const bool read = ReadSRecordFile(in, "input", records, error);
  if (read != error.empty()) std::abort();
  for (const std::string& record : records) {
    if (!SRecordFault(record).empty() || record.size() > kMaxSRecordChars) std::abort();
  }
  return 0;
}
