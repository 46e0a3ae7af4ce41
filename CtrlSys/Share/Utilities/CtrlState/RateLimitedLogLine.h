// A log line about something outside senders can cause at any rate (a refused request): the
// first line of an interval is written, the others are counted and summed up in one line when
// the interval is over, so that no sender can roll the log over by sending.
#pragma once

#include <cstdint>
#include <string>

#include "Utilities/CtrlState/ControllerStateDatastore.h"

class LxRateLimitedLogLine {
 public:
  static constexpr std::uint32_t kDefaultIntervalMs = 60000;

  // summaryPrefix starts the summary line, which goes on ": <n> more in the last <s> s.".
  LxRateLimitedLogLine(LxStatusLogSink log, LxLocalLogMode level, std::string summaryPrefix,
                       std::uint32_t intervalMs = kDefaultIntervalMs);

  // One occurrence at `now` (tick count): its line is written when it opens an interval, else
  // counted.
  void Write(const std::string& line, std::uint32_t now);
  // Ends an interval that is over, writing its summary when lines were held back; call it
  // regularly, so that the summary comes also when the occurrences stop.
  void Flush(std::uint32_t now);
  // Ends the interval now, over or not (what it counted stopped happening), with its summary.
  void End(std::uint32_t now);

 private:
  LxStatusLogSink m_log;
  LxLocalLogMode m_level;
  std::string m_summaryPrefix;
  std::uint32_t m_intervalMs;
  bool m_open = false;
  std::uint32_t m_start = 0;
  std::uint32_t m_heldBack = 0;
};
