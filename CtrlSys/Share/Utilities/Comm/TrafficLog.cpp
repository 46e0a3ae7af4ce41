/*
 * Keeps a plain-text log whose entries are time stamps and hex byte dumps. Opening a log first
 * closes the current one, so each session ends with its closing stamp. Fill and number base
 * persist on the stream between calls, and the functions that write entries flush after them.
 */
#include "Utilities/Comm/TrafficLog.h"

#include <chrono>
#include <ctime>
#include <iomanip>

namespace lx::comm {

void WriteTimeStamp(std::ostream& out) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  // Sets decimal explicitly, as the stream may still be in hex; setw covers only the next value
  // and is repeated.
  out << std::dec << (local.tm_mon + 1) << '/' << local.tm_mday << '/' << (local.tm_year + 1900)
      << ' ' << std::setw(2) << local.tm_hour << ':' << std::setw(2) << local.tm_min << ':'
      << std::setw(2) << local.tm_sec << ':' << std::setw(3) << ms;
}

void WriteByteDump(std::ostream& out, int kind, const void* bytes, std::size_t count) {
  switch (kind) {
    case 0:
    case 3: out << "Sent          : "; break;
    case 1:
    case 4: out << "Received      : "; break;
    case 2: out << "Failed to Send: "; break;
    default: break;
  }
  const auto* p = static_cast<const unsigned char*>(bytes);
  out << std::hex << std::setfill('0');
  for (std::size_t i = 0; i < count; ++i) {
    // Breaks before bytes 20, 40 and so on, so a 20-byte dump stays on one line; the 16 blanks
    // match the label width.
    if (i > 0 && i % 20 == 0) {
      out << '\n' << std::string(16, ' ');
    }
    out << std::setw(2) << static_cast<unsigned>(p[i]) << ' ';
  }
  out << std::dec << '\n';
  out.flush();
}

bool OpenTrafficLog(std::ofstream& log, const std::string& fileName) {
  // Opening a stream that is already open would fail.
  CloseTrafficLog(log);
  log.open(fileName, std::ios::out | std::ios::trunc);
  if (!log.is_open()) {
    return false;
  }
  log << "Log file started: ";
  WriteTimeStamp(log);
  log.flush();
  return true;
}

void CloseTrafficLog(std::ofstream& log) {
  if (!log.is_open()) {
    return;
  }
  log << "\nLog File closed: ";
  WriteTimeStamp(log);
  log.flush();
  log.close();
}

void LogTrafficTimeStamp(std::ofstream& log) {
  if (log.is_open()) {
    WriteTimeStamp(log);
    log.flush();
  }
}

}  // namespace lx::comm
