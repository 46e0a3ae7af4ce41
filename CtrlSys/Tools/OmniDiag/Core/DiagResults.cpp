#include "OmniDiag/Core/DiagResults.h"

#include <array>

#include "Utilities/Comm/SerialCommLxsp.h"

namespace lx::omnidiag {

namespace {

// The names of the router's error replies, results 8 to 20.
constexpr int kFirstErrorReply = lx::lxsp::kErrorUndefined;
constexpr std::array<const char*, 13> kErrorReplyNames = {
    "undefined error", "Invalid data",   "Cannot Execute Command", "Checksum Error",
    "Unknown command", "Comm Port Overrun", "Count Error",         "Unmapped Error",
    "Parity Error",    "Command not supported", "Busy",            "Sequence Error",
    "Ascii Error Msg"};

}  // namespace

std::string LinkResultText(int result) {
  switch (result) {
    case lx::lxsp::kSuccess:
    case lx::lxsp::kResponseTimeout: return {};
    case lx::lxsp::kTransmitFailure: return "Transmit Failure";
    case lx::lxsp::kByteCountTooBig: return "Received message had invalid size.";
    case lx::lxsp::kReplySeriesTooLong: return kSeriesTooLongText;
    default: break;
  }
  const int index = result - kFirstErrorReply;
  if (index >= 0 && index < static_cast<int>(kErrorReplyNames.size())) {
    return std::string("Error Message Received: \"") + kErrorReplyNames[index] + "\"";
  }
  return "unknown Comm error";
}

bool ReportCommResult(IMessageSink& sink, int result, bool show) {
  if (result == lx::lxsp::kSuccess) return true;
  if (show && result != lx::lxsp::kResponseTimeout) {
    sink.Show(kProductName, LinkResultText(result), MessageIcon::kExclamation);
  }
  return false;
}

int CommErrorRun::Report(int result, bool show) {
  if (result == lx::lxsp::kSuccess) {
    if (m_running && m_further > 0) {
      m_sink.Show(kProductName,
                  std::to_string(m_further) + " further communication errors followed (the last: " +
                      LinkResultText(m_last) + "); the router answers again.",
                  MessageIcon::kInformation);
    }
    m_running = false;
    m_further = 0;
    return result;
  }
  if (!show || LinkResultText(result).empty()) return result;
  if (m_running) {
    ++m_further;
    m_last = result;
    return result;
  }
  m_running = true;
  ReportCommResult(m_sink, result, true);
  return result;
}

void ReportInternalError(IMessageSink& sink, const std::string& where) {
  constexpr std::size_t kMaxText = 250;
  sink.Show(kProductName, ("Internal SW ERROR\n\n" + where).substr(0, kMaxText),
            MessageIcon::kExclamation);
}

}  // namespace lx::omnidiag
