// A fake controller port's answers to device takes as the real controller gives them: the take
// answered at once as queued, the router's word on each level coming afterwards as the
// destination's crosspoint change. Shared by the command tests and the program tests.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "Utilities/EECP/EECPMessages.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"

namespace lx::cli::testing {

using Handlers = std::map<lx::eecp::Word32, FakeEECPServer::Handler>;

// Answers every registration for device changes as accepted.
inline FakeEECPServer::Handler AcceptRegistrations() {
  return [](FakeEECPServer& s, const CEECPBuffer& req) {
    lx::eecp::DevRegisterReply reply;
    for (std::size_t i = 0; i < lx::eecp::Decode<lx::eecp::DevRegisterRequest>(req).items.size(); ++i) reply.items.push_back(0);
    s.Reply(req, reply);
  };
}

// The router's word on a level of a take (by source device and level), after the controller
// queued it: the status the destination's crosspoint change carries, or none for a router that
// never tells.
using RouterWord = std::function<std::optional<lx::eecp::Word32>(lx::eecp::Word32 src, lx::eecp::Word32 level)>;
inline std::optional<lx::eecp::Word32> MadeEverywhere(lx::eecp::Word32, lx::eecp::Word32) { return 0u; }

// A controller that accepts registrations, queues every device take (answers 0) and then tells
// the destination's changes as its router decides: an all-level take of a demo destination
// switches its three levels.
inline Handlers QueuingController(RouterWord word) {
  using namespace lx::eecp;
  const auto tell = [word](FakeEECPServer& s, Word32 dst, Word32 src, const std::vector<Word32>& levels) {
    DevStatusChangeMessage change;
    for (const Word32 level : levels) {
      if (const std::optional<Word32> status = word(src, level)) change.items.push_back({0, dst, level, src, level, 0, *status});
    }
    if (!change.items.empty()) s.Push(change);
  };
  return {{kDevRegister, AcceptRegistrations()},
          {kDeviceSimpleTake,
           [tell](FakeEECPServer& s, const CEECPBuffer& req) {
             const auto ask = Decode<DeviceSimpleTakeRequest>(req);
             s.Reply(req, DeviceSimpleTakeReply{{}, {0}});
             tell(s, ask.items.at(0).dstDev, ask.items.at(0).srcDev, {1, 2, 3});
           }},
          {kDevTake, [tell](FakeEECPServer& s, const CEECPBuffer& req) {
             const auto ask = Decode<DevTakeRequest>(req);
             s.Reply(req, DevTakeReply{{}, {0}});
             tell(s, ask.head[1], ask.items.at(0).srcDev, {ask.items.at(0).dstVL});
           }}};
}

}  // namespace lx::cli::testing
