#include "SavedStateFile.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "Platform/Sys/AtomicFile.h"
#include "Utilities/Core/SystemPath.h"

namespace rtr_saved_state {

std::string PathOf(const char* fileName) { return GetSystemPath(kLxPathLogs, IsPredecessorProduct()) + fileName; }

namespace {

bool ParseNumber(const std::string& token, std::int32_t& value) {
  const char* end = token.data() + token.size();
  const auto result = std::from_chars(token.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

void ReadRecords(const std::string& path, const std::function<void(const std::string&, const Fields&)>& onRecord) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream tokens(line);
    std::string keyword;
    if (!(tokens >> keyword)) continue;
    Fields fields{};
    bool ok = true;
    for (std::int32_t& field : fields) {
      std::string token;
      ok = ok && (tokens >> token) && ParseNumber(token, field);
    }
    std::string extra;
    if (ok && !(tokens >> extra)) onRecord(keyword, fields);
  }
}

void AppendRecord(std::string& text, const char* keyword, const Fields& fields) {
  text += keyword;
  for (std::int32_t field : fields) {
    text += '\t';
    text += std::to_string(field);
  }
  text += "\r\n";
}

bool Replace(const std::string& path, const std::string& text) {
  return lx::ReplaceFileContent(path, text) == lx::AtomicWriteResult::kWritten;
}

}  // namespace rtr_saved_state
