// The controller's client-protocol port as the S-Bus tests need it: physical levels whose
// destinations are each fed from source destination + 1000, registrations accepted (or refused
// for a level), takes answered by the test, every other request refused.
#pragma once

#include <functional>
#include <vector>

#include "Utilities/EECP/testutils/FakeEECPServer.h"

namespace lx::sbus::test {

struct FakeLevel {
  lx::eecp::Word32 id = 0;
  lx::eecp::Word32 firstOutput = 0, lastOutput = 0;
  bool refusesRegistration = false;
  bool statusUnknown = false;  // its destinations' status is answered unknown (the router not yet polled)
};

// The wire's code of a port whose status the controller does not know.
inline constexpr lx::eecp::Word32 kUnknownPortStatusCode = 23;

using TakeAnswer = std::function<void(FakeEECPServer&, const CEECPBuffer& request)>;

inline FakeEECPServer::Handler FakeController(std::vector<FakeLevel> levels, TakeAnswer take) {
  using namespace lx::eecp;
  return AckingRegistration([levels = std::move(levels), take = std::move(take)](FakeEECPServer& s, const CEECPBuffer& req) {
    switch (req.Code()) {
      case kGetPhysLevelDims: {
        GetPhysLevelDimsReply reply;
        for (const FakeLevel& level : levels) reply.items.push_back({level.id, 0, 1, 2000, level.firstOutput, level.lastOutput});
        s.Reply(req, reply);
        return;
      }
      case kRtrRegisterEx: {
        const Word32 asked = Decode<RtrRegisterExRequest>(req).items.at(0).physLevel;
        for (const FakeLevel& level : levels) {
          if (level.id == asked && level.refusesRegistration) return s.ErrorReply(req, 2);
        }
        RtrRegisterReply reply;
        reply.items = {0};
        s.Reply(req, reply);
        return;
      }
      case kRtrXPTStatus: {
        RtrXPTStatusReply reply;
        for (const IdPair& p : Decode<RtrXPTStatusRequest>(req).items) {
          bool unknown = false;
          for (const FakeLevel& level : levels) unknown = unknown || (level.id == p.id && level.statusUnknown);
          reply.items.push_back({p.id, p.sub, unknown ? 0 : p.sub + 1000, unknown ? kUnknownPortStatusCode : 0});
        }
        s.Reply(req, reply);
        return;
      }
      case kRtrTake:
        if (take) take(s, req);
        return;
      default:
        s.ErrorReply(req, 2);
    }
  });
}

}  // namespace lx::sbus::test
