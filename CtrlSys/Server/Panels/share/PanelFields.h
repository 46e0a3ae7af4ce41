// The field readers of the panel configuration and local files, and the health texts that
// every panel model reports.
//
// A configuration line is a keyword and fields separated by tabs. ReadTabField takes one field:
// printable characters and blanks are kept, one tab in front of the field is skipped, and
// any other character (the tab after the field, a line end, another control character) ends the
// field and is consumed. Integer fields are read by stream extraction (white space skipped;
// the target keeps its value when no number follows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"

namespace lx::panel {

std::istream& ReadTabField(std::istream& in, std::string* field);
// The same, the field as the result (empty when none is left).
std::string ReadTabField(std::istream& in);
// The same into a caller's buffer of `size` characters, always NUL-terminated; the rest of a
// longer field is read and dropped.
std::istream& ReadTabFieldChars(std::istream& in, char* buffer, std::size_t size);

// The keyword of a configuration line (its first white-space separated token) and the token
// after it.
std::string FirstToken(const std::string& line);
std::string SecondToken(const std::string& line);

// Whether the first "DEVICE_TYPE" line of a file names `deviceType` (exactly, with case).
bool IsFileForDeviceType(const std::vector<std::string>& lines, const std::string& deviceType);

struct HealthText {
  LxErrSeverity severity;
  std::string text;
};
HealthText GetHealthStateText(LxComponentHealthState state);

}  // namespace lx::panel
