/*
 * Prepares card logs for people to read: both logs joined into one file text with uniform line
 * ends, and a label for a log mode record.
 */
#include "OmniConfig/Core/CardLogs.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kEthernetCategory = 0, kSerialCategory = 11, kSystemCategory = 17;

// Every line end CR LF, whatever the card sent (LF, or CR LF already).
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The preceding character is looked up in the input, so "a\nb\r\n" becomes "a\r\nb\r\n" and no
    // CR is doubled.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

std::string LogsFileText(const std::string& startup, const std::string& running) {
  return "Startup Log :\r\n\r\n" + WithCrLf(startup) + "\r\n\r\nRunning Log :\r\n\r\n" + WithCrLf(running);
}

std::optional<std::string> LogCategoryLabel(const LogModeRecord& record) {
  switch (record.category) {
    case kEthernetCategory: return "Ethernet " + std::to_string(record.index);
    case kSerialCategory: return "SerialComm " + std::to_string(record.index);
    case kSystemCategory: return "System";
    // Other categories have no label, so the caller must handle an empty result.
    default: return std::nullopt;
  }
}

}  // namespace lx::omniconfig
