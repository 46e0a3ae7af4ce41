// The two families of notification dispatch: device changes (keyed by device and criterion)
// and router-port changes (keyed by physical level, port and criterion), sent to their sinks
// without waiting for the answers, over a direct link where the sink's process offers one.
#pragma once

#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "Platform/Bus/SinkCalls.h"
#include "Server/LxRtrServerCO/Notify/DispatchMgr.h"

namespace lx::rtrnotify {

struct DevNotifyFamily {
  using Request = DevNotifyRequest;
  using Data = LxDevNotifyData;
  using Sink = ILxDevNotifySink2Itf;
  static std::tuple<std::int32_t, std::int32_t> Key(const Request& r) { return {r.lDevID, r.eCriteria}; }
  static void Send(Sink* sink, const std::vector<Data>& batch, lx::bus::CallDone done, std::size_t callsAhead) {
    lx::bus::PostCall(
        sink,
        [&batch](Sink* s) {
          LxStatus status = sLxSuccess;
          return s->DevNotifyEvent(batch, &status);  // the status is not looked at
        },
        std::move(done), callsAhead);
  }
  static void Subscribed(Sink* sink) { lx::bus::PreferDirectLink(sink); }
};

struct RtrPortNotifyFamily {
  using Request = LxRtrNotifyRequest2;
  using Data = LxRtrNotifyData3;
  using Sink = ILxRtrPortNotifySink4Itf;
  static std::tuple<std::int32_t, std::int32_t, std::int32_t> Key(const Request& r) {
    return {r.lPhysLvlID, r.lPort, r.eCriteria};
  }
  static void Send(Sink* sink, const std::vector<Data>& batch, lx::bus::CallDone done, std::size_t callsAhead) {
    lx::bus::PostCall(
        sink,
        [&batch](Sink* s) {
          LxStatus status = sLxSuccess;
          return s->RtrPortNotifyEvent(batch, &status);
        },
        std::move(done), callsAhead);
  }
  static void Subscribed(Sink* sink) { lx::bus::PreferDirectLink(sink); }
};

using CDevNotifyDispatchMgr2 = CDispatchMgr<DevNotifyFamily>;
using CRtrPortNotifyDispatchMgr2 = CDispatchMgr<RtrPortNotifyFamily>;

// Pool threads of each family.
inline constexpr std::size_t kDevNotifyThreads = 8;
inline constexpr std::size_t kRtrPortNotifyThreads = 4;

}  // namespace lx::rtrnotify
