/*
 * Turns the result of an LXEP operation into readable text by testing the status in a fixed order:
 * success, socket error, error reply, then plain status code. Two constant tables hold the texts,
 * one searched by status code and the other by the error ID of an error reply. A number missing
 * from its table still gets a fallback text, so a status that is not a success yields a message.
 */
#include "Utilities/Comm/EnetConnectionStatus.h"

#include <array>
#include <string_view>

namespace {

struct CodeText {
  std::int32_t code;
  // A view, not a copy: it must refer to text that outlives the table, as the string literals
  // below do.
  std::string_view text;
};

// Codes with a text of their own; every other code reads as "Invalid data".
constexpr std::array kCodeTexts{
    CodeText{2, "unknown Ethernet Comm error"},
    CodeText{3, "Received Error response message: \"Invalid source\""},
    CodeText{4, "Received Error response message: \"Invalid dest\""},
    CodeText{5, "Received Error response message: \"Invalid level\""},
    CodeText{6, "Received Error response message: \"Busy\""},
    CodeText{7, "Received Error response message: \"Count Error\""},
    CodeText{8, "Received Error response message: \"Command not supported\""},
    CodeText{9, "Received Error response message: \"Invalid command for device\""},
    CodeText{10, "Received Error response message: \"Unknown command\""},
    CodeText{11, "Received Error response message: \"Device not configured\""},
    CodeText{12, "Received Error response message: \"Destination locked\""},
    CodeText{13, "Received Error response message: \"Destination protected\""},
    CodeText{14, "Received Error response message: \"Source locked\""},
    CodeText{15, "Received Error response message: \"Source protected\""},
    CodeText{20, "Received Error response message: \"Device not active\""},
    CodeText{21, "Received Error response message: \"Partial success\""},
    CodeText{22, "No socket"},
    CodeText{23, "Transmit failure"},
    CodeText{31, "Response Timeout"},
    CodeText{32, "Invalid Data In Response"},
    CodeText{33, "Received Error response message: \"Undefined error\""},
    CodeText{34, "Received Error response message: \"Cannot execute\""},
    CodeText{36, "Received byte count greater than allowed maximum"},
    CodeText{37, "Received Error response message: \"Sequence Error\""},
    CodeText{38, "Received Error response message: \"Transition in process\""},
    CodeText{39, "Not enough memory"},
};

// Error IDs of an error reply (status 49) that have a resource text.
constexpr std::array kErrorIdTexts{
    CodeText{35, "Received Error response message: Resource Not Available"},
    CodeText{36, "Received Error response message: not Enough Resource"},
    CodeText{37, "Received Error response message: Resource In Use"},
};

// Scans from the front, so entries need no sorting and the first of two equal codes would win. The
// returned pointer leads into the table itself, so the table must outlive its use.
template <std::size_t N>
const CodeText* Find(const std::array<CodeText, N>& table, std::int32_t code) {
  for (const CodeText& entry : table) {
    if (entry.code == code) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

void GetStatusText(const CEnetConnLxepStatus& status, std::string& text) {
  if (status.IsSuccess()) {
    text.clear();
    return;
  }
  // The error flag outranks m_status: once it is set, the socket text is used whatever code the
  // status holds.
  if (status.IsError()) {
    text = "Ethernet socket error: " + status.GetText();
    return;
  }
  if (status.m_status == lx::lxep::kStatusErrorReply) {
    // Error IDs and status codes overlap, so the tables must stay apart: ID 36 reads as "not
    // Enough Resource", while status 36 is the byte count message.
    if (const CodeText* entry = Find(kErrorIdTexts, status.m_errorId)) {
      text = entry->text;
    } else {
      text = "Received Error response message\nError ID = " + std::to_string(status.m_errorId);
    }
    return;
  }
  const CodeText* entry = Find(kCodeTexts, status.m_status);
  text = entry ? entry->text : "Received Error response message: \"Invalid data\"";
}
