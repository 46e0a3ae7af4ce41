// The per-item statuses of a call that carries a list (takes, lock/protect, logical sources).
// An item is a success only when whoever decided it said so: a call that failed, was refused
// before it ran, or answered fewer statuses than items leaves every unanswered item a failure,
// the refusal's own status where there was one.
#pragma once

#include <cstddef>
#include <vector>

#include "Interfaces/LxTypes.h"

namespace lx {

// What an item answers that has no status of its own: the call's overall status when that is a
// failure, else sLxFailed (a missing answer is never a success).
LxStatus UnansweredItemStatus(LxStatus overall);

// The refuser's side: every one of `count` items answers `refusal` (or sLxFailed, see above).
void RefuseItems(std::vector<LxStatus>& items, std::size_t count, LxStatus refusal);

// The refuser's side after work that may have stopped short: `items` cut or padded to `count`,
// the padding answering UnansweredItemStatus(overall).
void CompleteItemStatuses(std::vector<LxStatus>& items, std::size_t count, LxStatus overall);

// The caller's side: a call's own status, sLxFailed when the call failed.
inline LxStatus CallStatus(HRESULT hr, LxStatus status) { return FAILED(hr) ? sLxFailed : status; }

// The caller's side: the statuses of `count` items after a call that returned `hr`, with the
// items' statuses and the overall status it answered. A failed call fails every item.
std::vector<LxStatus> ItemStatuses(HRESULT hr, std::vector<LxStatus> items, LxStatus overall, std::size_t count);

}  // namespace lx
