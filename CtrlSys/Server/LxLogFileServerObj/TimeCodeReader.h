// The time-code reader: a thread that keeps the time stamp file, from which every component
// stamps its log lines, filled with the latest line of the LTC reader on the serial port named by
// the setting LTCReaderComPort, and empty whenever there is no trustworthy time code. It reports
// the reader's state through a callback (the log server's own queue).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "Interfaces/LxTypes.h"
#include "Platform/Sys/StoppableThread.h"
#include "Server/LxLogFileServerObj/TimeCodeLine.h"
#include "Utilities/Comm/SerialComm.h"

namespace lx::logserver {

// The setting (REG_DWORD under the controller's configuration key) naming the reader's port.
inline constexpr const char* kReaderPortSetting = "LTCReaderComPort";

struct TimeCodeTimings {
  std::chrono::milliseconds settle{1000};  // after opening the port, before the handshake
  std::chrono::milliseconds answer{500};   // for each byte of an answer or a line
  std::chrono::milliseconds retry{10000};  // between attempts to open the reader
  int emptyReadsBorne = 10;                // empty reads within one line before giving up
};

class CTimeCodeReader {
 public:
  using Report = std::function<void(LxLocalLogMode level, const std::string& text)>;
  static constexpr const char* kReportSource = "TC Thread";
  static constexpr std::uint32_t kBaud = 9600;

  // Empties the time stamp file and starts the thread.
  CTimeCodeReader(Report report, std::string stampFile, TimeCodeTimings timings = {});
  // Stops the thread, tells the reader to stop sending and empties the time stamp file: a time
  // code that nobody keeps up to date must not go on stamping lines.
  ~CTimeCodeReader();
  CTimeCodeReader(const CTimeCodeReader&) = delete;
  CTimeCodeReader& operator=(const CTimeCodeReader&) = delete;

 private:
  enum class LineEnd { kLine, kOverlong, kSilence, kStopped };

  void Run(lx::Event& stop);
  // Opens the configured port and shakes hands; false when no port is configured.
  bool OpenReader(lx::Event& stop);
  // Sends the stop command and closes the port.
  void CloseReader();
  bool SendCommand(const char* command);
  bool ReadByte(std::uint8_t& byte);
  LineEnd ReadLine(lx::Event& stop, CTimeCodeLineAssembler& line);
  void Apply(const TimeCodeVerdict& verdict);
  void WriteStamp(const std::string& content);

  const Report m_report;
  const std::string m_stampFile;
  const TimeCodeTimings m_timings;
  SerialComm m_port;
  bool m_connected = false;
  lx::StoppableThread m_thread;  // last: stopped before the members it uses go
};

}  // namespace lx::logserver
