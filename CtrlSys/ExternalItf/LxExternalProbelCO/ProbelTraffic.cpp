/*
 * Writes traffic lines to one echo shared by the whole process, held in an atomic pointer so that
 * threads can log while it is set or cleared.
 */
#include "ProbelTraffic.h"

#include <atomic>

#include "Utilities/Log/LxLogFileWithEcho.h"

namespace probel {

namespace {
std::atomic<CLxLogFileWithEcho*> g_echo{nullptr};
}

void SetTrafficEcho(CLxLogFileWithEcho* echo) { g_echo = echo; }

bool TrafficWatched() {
  CLxLogFileWithEcho* echo = g_echo.load();
  return echo != nullptr && echo->GetClientCount() > 0;
}

void TrafficLine(const char* source, const std::string& text) {
  if (CLxLogFileWithEcho* echo = g_echo.load()) {
    std::string line;
    echo->WriteEntry(llmLxDebug, source, text, line);
  }
}

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (std::uint8_t byte : bytes) {
    // High half first: 0xA5 gives "a5 ". Three characters a byte match the reserve above.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
    text += ' ';
  }
  return text;
}

}  // namespace probel
