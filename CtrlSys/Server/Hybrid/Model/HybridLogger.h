// The two log forms of one hybrid router: plain lines, and lines that start with the router's
// listen port and ": ". Levels are those of the local log (1 Errors, 2 Warnings, 3 System
// Events, 4 Transactions, 5 All Events, 6 Debug).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace lx::hybrid {

enum LogLevel : int { kErrors = 1, kWarnings = 2, kSystemEvents = 3, kTransactions = 4, kAllEvents = 5, kDebug = 6 };

class HybridLogger {
 public:
  using Writer = std::function<void(int level, const std::string& text)>;

  HybridLogger() = default;
  HybridLogger(std::uint32_t port, Writer writer) : m_port(port), m_writer(std::move(writer)) {}

  std::uint32_t Port() const { return m_port; }
  void Log(int level, const std::string& text) const {
    if (m_writer) m_writer(level, text);
  }
  // The line is made in one allocation: a frame session logs one for every card slot.
  void LogWithPort(int level, const std::string& text) const {
    std::string line = std::to_string(m_port);
    line.reserve(line.size() + 2 + text.size());
    line += ": ";
    line += text;
    Log(level, line);
  }

 private:
  std::uint32_t m_port = 0;
  Writer m_writer;
};

}  // namespace lx::hybrid
