/*
 * Fills in per-item statuses for both sides of a list call, taking the status of an unanswered
 * item from one shared rule.
 */
#include "Utilities/Core/ItemStatuses.h"

namespace lx {

LxStatus UnansweredItemStatus(LxStatus overall) {
  return overall == sLxSuccess || overall == sLxPartialSuccess ? sLxFailed : overall;
}

void RefuseItems(std::vector<LxStatus>& items, std::size_t count, LxStatus refusal) {
  items.assign(count, UnansweredItemStatus(refusal));
}

void CompleteItemStatuses(std::vector<LxStatus>& items, std::size_t count, LxStatus overall) {
  // Unlike assign, resize keeps the answers already there: one answer and count 3 gets two padded
  // entries.
  items.resize(count, UnansweredItemStatus(overall));
}

std::vector<LxStatus> ItemStatuses(HRESULT hr, std::vector<LxStatus> items, LxStatus overall, std::size_t count) {
  if (FAILED(hr)) {
    // Overwrites what the call left in items, successes included.
    RefuseItems(items, count, sLxFailed);
  } else {
    CompleteItemStatuses(items, count, overall);
  }
  return items;
}

}  // namespace lx
