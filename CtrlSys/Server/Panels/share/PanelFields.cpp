#include "PanelFields.h"

#include <sstream>

namespace lx::panel {

namespace {

bool Kept(int c) { return c >= 0x20 && c < 0x7F; }  // printable, or a blank

}  // namespace

std::istream& ReadTabField(std::istream& in, std::string* field) {
  field->clear();
  bool tabSkipped = false;  // the tab in front of the field
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (Kept(c)) {
      field->push_back(static_cast<char>(c));
    } else if (c == '\t' && field->empty() && !tabSkipped) {
      tabSkipped = true;
    } else {
      break;
    }
  }
  if (in.eof() && !field->empty()) in.clear(std::ios::eofbit);
  return in;
}

std::string ReadTabField(std::istream& in) {
  std::string field;
  ReadTabField(in, &field);
  return field;
}

std::string PanelFileHeader(const std::string& deviceType) {
  return std::string(kDoNotEditLine) + "VERSION\t1\nDEVICE_TYPE\t" + deviceType + "\n";
}

std::istream& ReadTabFieldChars(std::istream& in, char* buffer, std::size_t size) {
  std::string field;
  ReadTabField(in, &field);
  if (size == 0) return in;
  const std::size_t length = std::min(field.size(), size - 1);
  field.copy(buffer, length);
  buffer[length] = '\0';
  return in;
}

std::string FirstToken(const std::string& line) {
  std::istringstream in(line);
  std::string token;
  in >> token;
  return token;
}

std::string SecondToken(const std::string& line) {
  std::istringstream in(line);
  std::string token;
  in >> token >> token;
  return in ? token : std::string();
}

bool IsFileForDeviceType(const std::vector<std::string>& lines, const std::string& deviceType) {
  for (const std::string& line : lines) {
    if (FirstToken(line) == "DEVICE_TYPE") return SecondToken(line) == deviceType;
  }
  return false;
}

HealthText GetHealthStateText(LxComponentHealthState state) {
  switch (state) {
    case chsLxUninitialized: return {nesLxCritical, "Uninitialized"};
    case chsLxMarginal: return {nesLxWarning, ""};
    case chsLxTerminal:
    case chsLxDisabled: return {nesLxCritical, ""};
    case chsLxMissing: return {nesLxCritical, "Missing"};
    case chsLxShutdownPending:
    case chsLxShuttingDown: return {nesLxWarning, "Shutting Down"};
    default: return {nesLxNoError, ""};
  }
}

}  // namespace lx::panel
