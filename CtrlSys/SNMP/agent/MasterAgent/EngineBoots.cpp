#include "MasterAgent/EngineBoots.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Platform/Sys/AtomicFile.h"

namespace lx::snmp {

namespace {

// The stored count: 0 when nothing is stored yet, nothing when the file cannot be used.
std::optional<std::uint32_t> ReadCount(const std::string& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return 0;
    error = "the boot count " + file + " cannot be read: " + std::strerror(errno);
    return std::nullopt;
  }
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::uint32_t count = 0;
  const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || result != std::errc() || end != text.data() + text.size() || count > kMaxEngineBoots) {
    error = "the boot count " + file + " holds no count";
    return std::nullopt;
  }
  return count;
}

}  // namespace

std::optional<std::uint32_t> CountEngineBoot(const std::string& file, std::string& error) {
  const std::optional<std::uint32_t> stored = ReadCount(file, error);
  if (!stored) return std::nullopt;
  if (*stored == kMaxEngineBoots) {
    error = "the boot count " + file + " is at its limit";
    return std::nullopt;
  }
  const std::uint32_t count = *stored + 1;
  if (ReplaceFileContent(file, std::to_string(count) + "\n") != AtomicWriteResult::kWritten) {
    error = "the boot count cannot be stored in " + file + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return count;
}

}  // namespace lx::snmp
