// Status queries in a loop on a thread of their own while the caller reconnects a plug-in's link,
// as the router server's status queries run beside a control point's background thread.
#pragma once

#include <atomic>
#include <thread>

#include "Interfaces/LxTypes.h"

namespace lx::testing {

struct ReconnectsBesideQueries {
  int queries = 0;   // status queries made meanwhile
  int failures = 0;  // reconnects after which the link did not open or `read` failed
};

// `rounds` times closes and opens the device's channel and calls `read` (true when it worked),
// while another thread asks the channel's availability and the health over and over.
template <class Device, class Read>
ReconnectsBesideQueries ReconnectBesideStatusQueries(Device& device, Read read, int rounds = 200) {
  std::atomic<bool> done{false};
  std::atomic<int> queries{0};
  std::thread querying([&] {
    while (!done) {
      device.IsCommChannelAvailable();
      LxComponentHealthState health;
      device.GetHealthState(health);
      ++queries;
    }
  });
  ReconnectsBesideQueries outcome;
  for (int round = 0; round < rounds; ++round) {
    device.CloseCommChannel();
    if (device.OpenCommChannel(false) != sLxSuccess || !read()) ++outcome.failures;
  }
  done = true;
  querying.join();
  outcome.queries = queries;
  return outcome;
}

}  // namespace lx::testing
