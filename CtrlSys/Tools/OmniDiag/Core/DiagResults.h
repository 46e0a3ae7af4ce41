// How the diagnostic tool tells the operator about a failed exchange with the router: the
// texts of the serial link's results, shown through a message sink (message boxes in the
// program, a recorder in tests). No reply within the time-out (result 4) shows nothing.
#pragma once

#include <string>

namespace lx::omnidiag {

enum class MessageIcon { kExclamation, kInformation, kQuestion };

// Shows one message to the operator, or asks a question, and returns when it has been seen.
class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  virtual void Show(const std::string& caption, const std::string& text, MessageIcon icon) = 0;
  // A Yes/No question; true for Yes.
  virtual bool Ask(const std::string& caption, const std::string& text) = 0;
};

inline constexpr const char* kProductName = "OmniDiag";

// A router that kept announcing more replies of one read.
inline constexpr const char* kSeriesTooLongText =
    "The router kept announcing more replies; the read was stopped.";

// The text of a link result; empty for success (0) and for no reply (4).
std::string LinkResultText(int result);

// True exactly when the result is 0; otherwise, when `show` is set, the result's text is shown
// (never for result 4).
bool ReportCommResult(IMessageSink& sink, int result, bool show = true);

// Tells a run of failed exchanges once, so that a noisy line or a polling view does not raise
// a box after every dismissal: the first failure of a run shows its text; the failures that
// follow show nothing and are counted; the next success ends the run and, when some were
// counted, says how many ("<n> further communication errors followed (the last: <text>); the
// router answers again."). Results that show nothing (4, or `show` clear) neither start nor
// count in a run.
class CommErrorRun {
 public:
  explicit CommErrorRun(IMessageSink& sink) : m_sink(sink) {}
  // The result as it came.
  int Report(int result, bool show = true);
  // A line opened anew: the run ends without a word.
  void Reset() { m_running = false, m_further = 0; }

 private:
  IMessageSink& m_sink;
  bool m_running = false;
  int m_further = 0, m_last = 0;
};

// A state the tool should never reach (a selection outside its list, a missing part of a
// window): "Internal SW ERROR", a blank line and `where` (the method and what it found), at
// most 250 characters in all, in a warning box.
void ReportInternalError(IMessageSink& sink, const std::string& where);

}  // namespace lx::omnidiag
