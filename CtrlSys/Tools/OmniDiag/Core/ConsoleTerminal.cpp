#include "OmniDiag/Core/ConsoleTerminal.h"

#include <chrono>

#include "OmniDiag/Core/DiagFiles.h"

namespace lx::omnidiag {

namespace {

constexpr char kCarriageReturn = '\r', kBackspace = '\b';
constexpr std::size_t kMaxSentLine = 80;  // with its carriage return and line feed
// A poll reads what has come; a frame still arriving is waited for up to this long between
// bytes, since reading it without a wait would take its head and leave its tail as garbage.
constexpr std::uint32_t kConsoleByteWaitMs = 20;
// A card that never stops talking still leaves the window its time between polls: a poll
// stops reading after this long, and what came since waits in the line for the next one.
constexpr std::chrono::milliseconds kConsoleReadBudget{100};

}  // namespace

void ConsoleTerminal::Poll() {
  if (!m_port.IsOpen()) return;
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + kConsoleReadBudget;
  while (std::chrono::steady_clock::now() < deadline &&
         m_port.ReceiveConsoleText(text, kConsoleByteWaitMs) == lx::lxsp::kSuccess) {
    for (const char byte : text) {
      if (byte == kCarriageReturn) {
        AddLine(m_receiving);
        m_receiving.clear();
      } else if (byte >= 32 && byte <= 126) {
        m_receiving += byte;
      }
    }
    if (m_receiving.size() > kConsoleEntryChars) {
      AddLine(m_receiving);
      m_receiving.clear();
    }
  }
}

void ConsoleTerminal::Type(char character) {
  if (!m_terminalMode) return;
  if (m_entries.empty()) AddEntry(kTypingEntry);
  std::string& last = m_entries.back();
  if (character == kBackspace) {
    if (!m_typed.empty()) m_typed.pop_back();
    if (!last.empty()) last.pop_back();
    ++m_changes;
    return;
  }
  m_typed += character;
  last += character;
  ++m_changes;
}

void ConsoleTerminal::Enter() {
  if (!m_terminalMode) return;
  const std::string line = m_typed + "\r\n";
  m_typed.clear();
  if (line.size() > kMaxSentLine) {
    m_sink.Show(kProductName, "Line length is too long. Text was NOT sent to the router!",
                MessageIcon::kExclamation);
    return;
  }
  m_port.SendConsoleText(line);
  AddLine({});
}

void ConsoleTerminal::AddEntry(const std::string& text) {
  while (m_entries.size() >= kConsoleEntries) m_entries.pop_front();
  m_entries.push_back(text);
  ++m_changes;
}

void ConsoleTerminal::AddLine(const std::string& line) {
  if (!m_entries.empty() && m_entries.back() == kTypingEntry) m_entries.pop_back();
  if (m_capture.is_open()) m_capture << line << '\n' << std::flush;
  std::size_t at = 0;
  do {
    AddEntry(line.substr(at, kConsoleEntryChars));
    at += kConsoleEntryChars;
  } while (at < line.size());
  AddEntry(kTypingEntry);
}

void ConsoleTerminal::CaptureTime(std::time_t when) {
  m_capture << AscTimeText(when) << '\n' << std::flush;
}

bool ConsoleTerminal::StartCapture(const std::string& path, std::time_t when) {
  m_capture.close();
  m_capture.open(path, std::ios::trunc);
  if (!m_capture.is_open()) {
    m_sink.Show(kProductName, "Could not open file.", MessageIcon::kExclamation);
    return false;
  }
  CaptureTime(when);
  for (const std::string& entry : m_entries) {
    if (entry != kTypingEntry) m_capture << entry << '\n';
  }
  m_capture.flush();
  return true;
}

void ConsoleTerminal::StopCapture(std::time_t when) {
  if (!m_capture.is_open()) return;
  CaptureTime(when);
  m_capture.close();
}

}  // namespace lx::omnidiag
