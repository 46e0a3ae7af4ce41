// Any bytes as a journal: read without a crash, every byte either in a record read or counted
// as left unread, and the records read written back give the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "LxRtrProtocolVirtualCO/CrosspointJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const lx::virtualrtr::JournalContent content = lx::virtualrtr::ParseJournal(text);
  if (content.ignoredBytes > size) __builtin_trap();
  std::string again;
  for (const auto& record : content.records) again += lx::virtualrtr::FormatJournalRecord(record.output, record.input);
  if (again != text.substr(0, size - content.ignoredBytes)) __builtin_trap();
  return 0;
}
