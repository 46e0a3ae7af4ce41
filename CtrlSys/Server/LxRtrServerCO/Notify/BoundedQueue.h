// The bound of the router server's notification queues: a queue full to its limit lets its
// oldest entry go for the new one (a newer change of the same port says more than an older one),
// and tells the caller, who counts and logs what went.
#pragma once

#include <cstddef>
#include <deque>

namespace lx::rtrnotify {

// Appends `item` to `queue`; true when the oldest entry was dropped to keep `limit`.
template <class T>
bool PushDroppingOldest(std::deque<T>& queue, std::size_t limit, const T& item) {
  const bool drop = !queue.empty() && queue.size() >= limit;
  if (drop) queue.pop_front();
  queue.push_back(item);
  return drop;
}

}  // namespace lx::rtrnotify
