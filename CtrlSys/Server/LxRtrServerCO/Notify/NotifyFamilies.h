// The two families of notification dispatch: device changes (keyed by device and criterion)
// and router-port changes (keyed by physical level, port and criterion).
#pragma once

#include <tuple>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "Server/LxRtrServerCO/Notify/DispatchMgr.h"

namespace lx::rtrnotify {

struct DevNotifyFamily {
  using Request = DevNotifyRequest;
  using Data = LxDevNotifyData;
  using Sink = ILxDevNotifySink2Itf;
  static std::tuple<std::int32_t, std::int32_t> Key(const Request& r) { return {r.lDevID, r.eCriteria}; }
  static HRESULT Deliver(Sink* sink, const std::vector<Data>& batch) {
    LxStatus status = sLxSuccess;
    return sink->DevNotifyEvent(batch, &status);  // the status is not looked at
  }
};

struct RtrPortNotifyFamily {
  using Request = LxRtrNotifyRequest2;
  using Data = LxRtrNotifyData3;
  using Sink = ILxRtrPortNotifySink4Itf;
  static std::tuple<std::int32_t, std::int32_t, std::int32_t> Key(const Request& r) {
    return {r.lPhysLvlID, r.lPort, r.eCriteria};
  }
  static HRESULT Deliver(Sink* sink, const std::vector<Data>& batch) {
    LxStatus status = sLxSuccess;
    return sink->RtrPortNotifyEvent(batch, &status);
  }
};

using CDevNotifyDispatchMgr2 = CDispatchMgr<DevNotifyFamily>;
using CRtrPortNotifyDispatchMgr2 = CDispatchMgr<RtrPortNotifyFamily>;

// Pool threads of each family.
inline constexpr std::size_t kDevNotifyThreads = 8;
inline constexpr std::size_t kRtrPortNotifyThreads = 4;

}  // namespace lx::rtrnotify
