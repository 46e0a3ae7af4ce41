// The text form shared by the two saved-state files: one record per line, a keyword and four
// decimal numbers separated by tabs, lines ending in CR LF. A line that does not have this form
// is skipped when read back; a file is replaced as a whole, so a crash leaves the old or the
// new one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace rtr_saved_state {

using Fields = std::array<std::int32_t, 4>;

// The file in the logs directory of the installation.
std::string PathOf(const char* fileName);
// Calls `onRecord` for every well-formed line; a missing file reads as empty.
void ReadRecords(const std::string& path, const std::function<void(const std::string&, const Fields&)>& onRecord);
void AppendRecord(std::string& text, const char* keyword, const Fields& fields);
bool Replace(const std::string& path, const std::string& text);

}  // namespace rtr_saved_state
