/*
 * Joins the remote and local multi-destination tables, writes the user's local settings as text
 * that CConfigFileReader can read back, and parses the number at the start of a text.
 */
#include "AppConfiguration.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <sstream>

namespace lx::kc5300 {

void MergeMultiDestTables(Configuration& config) {
  config.mergedMultiDest = config.remoteMultiDest;
  for (const auto& [index, local] : config.localMultiDest) {
    // try_emplace adds a local slot where the remote table has none; where it has one, the local
    // slot replaces it only if the remote one is modifiable.
    auto [merged, added] = config.mergedMultiDest.try_emplace(index, local);
    if (!added && merged->second.modifiable) merged->second = local;
  }
  config.mergedLimit = config.localLimit != -1 ? config.localLimit : config.remoteLimit;
}

std::string LocalFileContent(const Configuration& config) {
  std::ostringstream out;
  const auto line = [&out](const std::string& text) { out << text << "\r\n"; };
  line(std::string("COMMENT\t") + kDoNotEditComment);
  line(std::string("FILE_TYPE\t") + kFileType);
  line("VERSION\t1.0");
  for (const auto& [index, entry] : config.localMultiDest) {
    // Adds back the 1 that the reader takes off, so key 2 is written as 3. The fixed TRUE fills
    // the word the reader skips.
    line("MULTI_DEST_INDEX_ENTRY\t" + std::to_string(index + 1) + "\t" + std::to_string(entry.device) + "\tTRUE\t" +
         (entry.modifiable ? "TRUE" : "FALSE"));
  }
  // The user's own limit is kept like his slots.
  if (config.localLimit != -1) line("MULTI_DEST_LIMIT\t" + std::to_string(config.localLimit));
  for (const UserCategoryInfo& pair : config.userCategory) {
    if (pair.mButtonIndex < 0 || pair.mDeviceID < 0) continue;
    line("USER_CATEGORY_ENTRY\t" + std::to_string(pair.mButtonIndex) + "\t" + std::to_string(pair.mDeviceID));
  }
  return out.str();
}

std::int32_t LeadingInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  long long value = 0;
  // Stops once value passes INT32_MAX, long before long long could overflow, and clamp then gives
  // the limit: "-99999999999" gives INT32_MIN, " 42abc" gives 42, and a text without digits gives
  // 0.
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value <= INT32_MAX; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace lx::kc5300
