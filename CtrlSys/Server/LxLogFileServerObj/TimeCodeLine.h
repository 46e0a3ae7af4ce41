// The house time code as the LTC reader sends it: lines ended by a carriage return, gathered
// byte by byte, and the judgement of each line (valid lines carry a '+') that decides what the
// time stamp file holds and what the log is told about the reader's signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Interfaces/LxTypes.h"

namespace lx::logserver {

// Gathers one reader line. A reader that sends without ever ending a line cannot grow the line
// without bound: past kMaxLine bytes the line is ended as it stands.
class CTimeCodeLineAssembler {
 public:
  static constexpr std::size_t kMaxLine = 80;
  static constexpr std::uint8_t kLineEnd = 0x0D;

  enum class Fed { kMore, kLine, kOverlong };

  // Appends the byte (the carriage return included); kLine when it ended the line, kOverlong
  // when the line reached kMaxLine bytes without one.
  Fed Add(std::uint8_t byte);
  const std::string& Line() const { return m_line; }
  void Clear() { m_line.clear(); }

 private:
  std::string m_line;
};

// A line holds a time code when it contains a '+' anywhere.
bool IsValidTimeCodeLine(const std::string& line);

// What follows from one line, or from a reader gone silent.
struct TimeCodeVerdict {
  std::string stamp;  // the time stamp file's new content; empty: no time code
  std::vector<std::pair<LxLocalLogMode, std::string>> reports;
  bool closeReader = false;
};

// The reader's signal as the lines show it: counts invalid lines in a row and remembers the
// reports made, so that the matching "restored" reports come once, with the next valid line.
class CTimeCodeSignal {
 public:
  // Invalid lines in a row that are borne without a report; the next one is reported.
  static constexpr int kBadLinesBorne = 60;

  // A complete line (or an overlong one, which is never valid).
  TimeCodeVerdict OnLine(const std::string& line, bool overlong);
  // The reader sent nothing for too long within a line. The line under way is not taken: a
  // reader that is gone leaves no time code behind.
  TimeCodeVerdict OnSilence();

 private:
  int m_badLines = 0;
  bool m_signalLost = false;
  bool m_communicationLost = false;
};

}  // namespace lx::logserver
