// The control card's console as the status messages view shows it: the text lines the card
// sends on its own (response code 126), at most 100 entries of at most 80 characters, an
// optional capture file, and in terminal mode the line the operator types, sent with carriage
// return and line feed and no reply awaited. The view calls Poll every kConsolePollMs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <fstream>
#include <string>

#include "OmniDiag/Core/DiagnosticCommPort.h"

namespace lx::omnidiag {

inline constexpr unsigned kConsolePollMs = 250;
inline constexpr std::size_t kConsoleEntries = 100;
inline constexpr std::size_t kConsoleEntryChars = 80;
// The entry that stands for the line being typed.
inline constexpr const char* kTypingEntry = " ";

class ConsoleTerminal {
 public:
  ConsoleTerminal(DiagnosticCommPort& port, IMessageSink& sink) : m_port(port), m_sink(sink) {}

  // Reads the console frames that have come, for at most 100 ms; a carriage return ends a line, printable bytes
  // are kept, others dropped; a line past 80 characters is added at once. A frame still
  // arriving is waited for, not cut. Text after the last carriage return waits for the next
  // poll. Does nothing while the port is closed.
  void Poll();
  // Terminal mode: a typed character (backspace removes the last one) goes to the typed line
  // and to the last entry.
  void Type(char character);
  // Sends the typed line with CR LF; a line of 81 characters or more with them is refused
  // ("Line length is too long. Text was NOT sent to the router!") and dropped.
  void Enter();
  void Clear() {
    m_entries.clear();
    ++m_changes;
  }

  // Starts capturing to `path` (the time, then the entries so far) or stops (the time again).
  bool StartCapture(const std::string& path, std::time_t when);
  void StopCapture(std::time_t when);
  bool Capturing() const { return m_capture.is_open(); }

  void SetTerminalMode(bool on) { m_terminalMode = on; }
  bool TerminalMode() const { return m_terminalMode; }
  const std::deque<std::string>& Entries() const { return m_entries; }
  // Grows with every change of the entries, so that a full list that moved on is told from
  // one that stayed.
  std::uint64_t Changes() const { return m_changes; }

 private:
  void AddLine(const std::string& line);
  void AddEntry(const std::string& text);
  void CaptureTime(std::time_t when);

  DiagnosticCommPort& m_port;
  IMessageSink& m_sink;
  std::deque<std::string> m_entries;
  std::string m_receiving, m_typed;
  bool m_terminalMode = false;
  std::uint64_t m_changes = 0;
  std::ofstream m_capture;
};

}  // namespace lx::omnidiag
