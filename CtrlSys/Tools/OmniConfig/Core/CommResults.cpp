/*
 * Translates status codes into operator texts and shows them through the message sink. The report
 * functions answer whether the exchange succeeded, independently of whether anything was shown, so
 * callers can branch on the result with show off. Serial codes are looked up by value in a table
 * of pairs, take codes by position in an array.
 */
#include "OmniConfig/Core/CommResults.h"

#include <array>
#include <utility>

namespace lx::omniconfig {

namespace {

constexpr int kNoReply = 4;

constexpr std::pair<int, const char*> kSerialTexts[] = {
    {2, "No Comm channel"},
    {3, "Transmit Failure"},
    {5, "Received message had invalid size."},
    {7, "Received message had invalid data in response."},
    {8, "Error Message Received: \"undefined error\""},
    {9, "Error Message Received: \"Invalid data\""},
    {10, "Error Message Received: \"Cannot Execute Command\""},
    {11, "Error Message Received: \"Checksum Error\""},
    {12, "Error Message Received: \"Unknown command\""},
    {13, "Error Message Received: \"Comm Port Overrun\""},
    {14, "Error Message Received: \"Count Error\""},
    {15, "Error Message Received: \"Unmapped Error\""},
    {16, "Error Message Received: \"Parity Error\""},
    {17, "Error Message Received: \"Command not supported\""},
    {18, "Error Message Received: \"Busy\""},
    {19, "Error Message Received: \"Sequence Error\""},
    {20, "Error Message Received: \"Ascii Error Msg\""},
    {29, "The card kept announcing more replies; the read was stopped."},
};

// The position is the status code, so a new name must go in at its own index. The nullptr entries
// at 27 and 29 hold the places of codes without a name; removing them would shift every later
// name.
constexpr std::array<const char*, 41> kTakeStatusNames = {
    "Success", "Invalid Data", "Unknown Error", "Invalid Src", "Invalid Dst", "Invalid Lvl",
    "Busy", "Byte Count Error", "Unsupported Cmd", "Invalid Cmd", "Unknown Cmd",
    "Not Configured", "Dst Locked", "Dst Protected", "Src Locked", "Src Protected",
    "P2P Controlled", "Bcast Controlled", "P2P Controlling", "Tristate", "Not Active",
    "No Tieline Available", "Tieline in Use", "Unknown Src", "Bcast Controlling", "Breakaway",
    "Chop", nullptr, "RecvOnly Controlling", nullptr, "RecvOnly Controlled",
    "Transition In Progress", "Src In Use", "Dst In Use", "Both In Use", "Resource Unavailable",
    "Insufficient Resource", "Resource In Use", "Excluded Xpt", "Cannot go active",
    "Output follow"};
// Lies far beyond the table, so TakeStatusName tests for it separately.
constexpr std::uint32_t kFailure = 128;

}  // namespace

std::string SerialStatusText(int status) {
  if (status == 0 || status == kNoReply) return {};
  for (const auto& [code, text] : kSerialTexts) {
    if (code == status) return text;
  }
  // Reached by codes missing from the table, such as 6.
  return "unknown Comm error";
}

bool ReportCommResult(IMessageSink& sink, int status, bool show) {
  if (status == 0) return true;
  // No reply shows nothing but still answers false, so a silent failure is not mistaken for
  // success.
  if (show && status != kNoReply) {
    sink.Show(kApplicationTitle, SerialStatusText(status), MessageIcon::kExclamation);
  }
  return false;
}

bool ReportLxepResult(IMessageSink& sink, const CEnetConnLxepStatus& status, bool show) {
  if (status.IsSuccess()) return true;
  if (show) {
    std::string text;
    GetStatusText(status, text);
    sink.Show(kApplicationTitle, text, MessageIcon::kExclamation);
  }
  return false;
}

void ReportInternalError(IMessageSink& sink, const std::string& productName,
                         const std::string& text) {
  sink.Show(productName, "Internal SW ERROR\n\n" + text, MessageIcon::kExclamation);
}

std::string TakeStatusName(std::uint32_t code) {
  if (code == kFailure) return "Failure";
  // The bound is tested before the entry is read, and the entry before it becomes a string, since
  // a std::string cannot be built from a null pointer.
  if (code < kTakeStatusNames.size() && kTakeStatusNames[code]) return kTakeStatusNames[code];
  return "Unknown Status";
}

}  // namespace lx::omniconfig
