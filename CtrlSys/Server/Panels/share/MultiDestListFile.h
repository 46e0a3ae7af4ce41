// The panel's own multi-destination list file ("mdlist.701" in the panel's folder): tab-separated
// text lines, a header, then one "MULTI_DEST_INDEX_ENTRY" line per saved slot with the slot
// (from 1), the destination device and two flags. Only the entry lines' slot and device are
// read back; other lines and fields are ignored, and a line whose numbers cannot be read is
// skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lx::panel {

inline constexpr const char* kMultiDestListFileName = "mdlist.701";

struct MultiDestListEntry {
  std::int32_t slot = 0;  // from 1
  std::int32_t device = 0;
  bool selectable = true;
  bool userDefinable = true;
};

std::vector<MultiDestListEntry> ParseMultiDestList(const std::string& text);
std::string FormatMultiDestList(const std::vector<MultiDestListEntry>& entries);

}  // namespace lx::panel
