// A batch of log messages in the form the log file server's LogMessages takes: the levels, the
// sizes of the sources and texts, and all their bytes one after the other. Four fields travel
// whatever the number of messages, each copied at once, instead of a record of three fields a
// message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "Utilities/Log/LocalLogFile2.h"

class CLogMessageBlock {
 public:
  void Add(LxLocalLogMode level, std::string_view source, std::string_view message);
  std::size_t Count() const { return m_levels.size(); }
  // The bytes of the sources and texts.
  std::size_t TextBytes() const { return m_text.size(); }
  void Clear();

  const std::vector<LxLocalLogMode>& Levels() const { return m_levels; }
  const std::vector<std::uint32_t>& SourceSizes() const { return m_sourceSizes; }
  const std::vector<std::uint32_t>& TextSizes() const { return m_textSizes; }
  const std::vector<std::uint8_t>& Text() const { return m_text; }

 private:
  std::vector<LxLocalLogMode> m_levels;
  std::vector<std::uint32_t> m_sourceSizes;
  std::vector<std::uint32_t> m_textSizes;
  std::vector<std::uint8_t> m_text;
};

// The messages of a block that came from a peer, appended to `entries` in order; false, with the
// reason in `error` and nothing appended, when the fields do not describe one block (lists of
// different lengths, sizes that do not add up to the bytes).
bool UnpackLogMessageBlock(const std::vector<LxLocalLogMode>& levels, const std::vector<std::uint32_t>& sourceSizes,
                           const std::vector<std::uint32_t>& textSizes, const std::vector<std::uint8_t>& text,
                           std::vector<LxLogEntry>& entries, std::string& error);
