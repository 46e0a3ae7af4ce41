// How the tool tells the operator about a failed exchange with a card: the texts of the serial
// link statuses, of the LXEP statuses and of faults in the tool's own logic, shown through a
// message sink (message boxes in the program, a recorder in tests). Callers only test the
// boolean that each report answers.
#pragma once

#include <cstdint>
#include <string>

#include "Utilities/Comm/EnetConnectionStatus.h"

namespace lx::omniconfig {

inline constexpr const char* kApplicationTitle = "OmniConfig";

enum class MessageIcon { kExclamation, kInformation, kNone };

// Shows one message to the operator and returns when it has been seen. An empty caption
// leaves the system's default caption.
class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  virtual void Show(const std::string& caption, const std::string& text, MessageIcon icon) = 0;
  // Asks a yes/no question and answers true for yes. A sink that has no one to ask answers
  // no, so that nothing that needs the operator's consent happens without it.
  virtual bool Ask(const std::string& caption, const std::string& text, MessageIcon icon) {
    (void)caption, (void)text, (void)icon;
    return false;
  }
};

// The text of a serial link status; empty for success (0) and for "no reply" (4), which
// shows nothing.
std::string SerialStatusText(int status);

// True exactly when the status is 0; otherwise, when `show` is set, the status's text is
// shown (not for status 4).
bool ReportCommResult(IMessageSink& sink, int status, bool show);
// True exactly when the exchange succeeded; otherwise, when `show` is set, its text is shown.
bool ReportLxepResult(IMessageSink& sink, const CEnetConnLxepStatus& status, bool show);
// "Internal SW ERROR" naming the failing operation, with the product name as caption.
void ReportInternalError(IMessageSink& sink, const std::string& productName,
                         const std::string& text);

// The short name of a take's status code; "Unknown Status" for codes without one.
std::string TakeStatusName(std::uint32_t code);

}  // namespace lx::omniconfig
