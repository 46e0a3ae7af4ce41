/*
 * Packs log messages into three parallel lists and one run of bytes, and splits such a block back
 * into entries. The bytes carry no separators: message i owns the next sourceSizes[i] +
 * textSizes[i] of them, source first, so lists and bytes must stay in step.
 */
#include "Utilities/Log/LogMessageBlock.h"

#include <limits>
#include <stdexcept>

namespace {

std::uint32_t SizeField(std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("log message over 4 GiB");
  return static_cast<std::uint32_t>(size);
}

void AppendBytes(std::vector<std::uint8_t>& to, std::string_view bytes) {
  to.insert(to.end(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
            reinterpret_cast<const std::uint8_t*>(bytes.data()) + bytes.size());
}

}  // namespace

void CLogMessageBlock::Add(LxLocalLogMode level, std::string_view source, std::string_view message) {
  // Both sizes are converted before the first push, so a message too large for a 32-bit field
  // throws while the block is still unchanged.
  const std::uint32_t sourceSize = SizeField(source.size()), textSize = SizeField(message.size());
  m_levels.push_back(level);
  m_sourceSizes.push_back(sourceSize);
  m_textSizes.push_back(textSize);
  AppendBytes(m_text, source);
  AppendBytes(m_text, message);
}

void CLogMessageBlock::Clear() {
  m_levels.clear();
  m_sourceSizes.clear();
  m_textSizes.clear();
  m_text.clear();
}

bool UnpackLogMessageBlock(const std::vector<LxLocalLogMode>& levels, const std::vector<std::uint32_t>& sourceSizes,
                           const std::vector<std::uint32_t>& textSizes, const std::vector<std::uint8_t>& text,
                           std::vector<LxLogEntry>& entries, std::string& error) {
  if (sourceSizes.size() != levels.size() || textSizes.size() != levels.size()) {
    error = std::to_string(levels.size()) + " levels, " + std::to_string(sourceSizes.size()) + " source sizes and " +
            std::to_string(textSizes.size()) + " text sizes";
    return false;
  }
  // Summed in 64 bits: in 32 bits, sizes 4294967295 and 6 would wrap to 5 and match a text of five
  // bytes.
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) bytes += std::uint64_t{sourceSizes[i]} + textSizes[i];
  if (bytes != text.size()) {
    error = "sizes that add up to " + std::to_string(bytes) + " bytes for " + std::to_string(text.size()) + " bytes";
    return false;
  }
  entries.reserve(entries.size() + levels.size());
  // The check of the total keeps this pointer within the text: sizes 3 and 5 take bytes 0-2 and
  // 3-7, and the next source starts at 8.
  const char* next = reinterpret_cast<const char*>(text.data());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    std::string source(next, sourceSizes[i]);
    next += sourceSizes[i];
    std::string message(next, textSizes[i]);
    next += textSizes[i];
    entries.push_back({levels[i], std::move(source), std::move(message)});
  }
  return true;
}
