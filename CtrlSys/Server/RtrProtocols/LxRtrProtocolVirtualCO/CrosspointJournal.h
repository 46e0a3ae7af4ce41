// The journal of a persistent virtual level: the takes since its crosspoint file was last
// written, appended as they are made. "XPT-<level ID>.jnl" beside the crosspoint file (and, while
// the crosspoint file is being rewritten from it, the journal before it as "XPT-<level ID>.jnl.old").
// One record per changed output: output, TAB, input, TAB, 8 hex digits checking the two
// numbers, LF; zeros after the last record, the space written ahead of it. A record stands for "this output now has this input", so replaying a record that
// the crosspoint file already holds changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lx::virtualrtr {

struct JournalRecord {
  std::int32_t output = 0;
  std::int32_t input = 0;
  bool operator==(const JournalRecord&) const = default;
};

std::string JournalPath(std::int32_t levelID);
std::string OldJournalPath(std::int32_t levelID);

std::string FormatJournalRecord(std::int32_t output, std::int32_t input);

// The records up to the first one that is cut short or does not check (a write the process or
// the machine did not finish). The zeros at the end are space written ahead of the records (the
// unwritten end), not damage; the bytes between the records read and those zeros are.
struct JournalContent {
  std::vector<JournalRecord> records;
  std::size_t end = 0;           // the bytes the records read take: where the next one is written
  std::size_t ignoredBytes = 0;  // from there up to the zeros at the end
};
JournalContent ParseJournal(std::string_view text);

}  // namespace lx::virtualrtr
