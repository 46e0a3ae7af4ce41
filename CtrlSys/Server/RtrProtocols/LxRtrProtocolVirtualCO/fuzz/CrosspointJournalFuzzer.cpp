// Any bytes as a journal: read without a crash, every byte either in a record read, counted as
// left unread or in the zeros at the end, and the records read written back give the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "LxRtrProtocolVirtualCO/CrosspointJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const lx::virtualrtr::JournalContent content = lx::virtualrtr::ParseJournal(text);
  if (content.end > size || content.ignoredBytes > size - content.end) __builtin_trap();
  const std::size_t written = content.end + content.ignoredBytes;
  if (content.ignoredBytes > 0 && text[written - 1] == '\0') __builtin_trap();
  if (text.find_first_not_of('\0', written) != std::string_view::npos) __builtin_trap();
  std::string again;
  for (const auto& record : content.records) again += lx::virtualrtr::FormatJournalRecord(record.output, record.input);
  if (again != text.substr(0, content.end)) __builtin_trap();
  return 0;
}
