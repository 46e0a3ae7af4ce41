// The two kinds of notification the manager fans out, device and router-port, as traits: the
// request, event, sink, source and shim types of each, the order of requests, the request an
// event answers, and the calls on the upstream source and the shim.
#pragma once

#include <tuple>
#include <vector>

#include "Interfaces/LxNotifyMgrObj.h"

namespace lx::notifymgr {

struct DevNotifyKind {
  using Request = DevNotifyRequest;
  using Event = LxDevNotifyData;
  using Sink = ILxDevNotifySink2Itf;
  using Source = ILxDevNotifySource2Itf;
  using Shim = ILxDevNotifyShim2Itf;

  // By device, then criteria.
  struct Less {
    bool operator()(const Request& a, const Request& b) const {
      return std::tie(a.lDevID, a.eCriteria) < std::tie(b.lDevID, b.eCriteria);
    }
  };

  static Request KeyOf(const Event& e) { return e.oNotifyRequest; }

  static HRESULT Register(Source* s, Sink* self, const std::vector<Request>& r, LxStatus* st) {
    return s->DevRegisterNotify(self, r, st);
  }
  static HRESULT Unregister(Source* s, Sink* self, const std::vector<Request>& r, LxStatus* st) {
    return s->DevUnregisterNotify(self, r, st);
  }
  static HRESULT Cancel(Source* s, Sink* self, LxStatus* st) { return s->DevCancelNotify(self, st); }
  static HRESULT Perform(Shim* shim, Sink* sink, const std::vector<Event>& e) {
    return shim->PerformDevNotifications(sink, e);
  }
  static HRESULT Advise(Shim* shim, Source* self, std::int32_t advise) { return shim->DevNotifyAdvise(self, advise); }
};

struct RtrNotifyKind {
  using Request = LxRtrNotifyRequest2;
  using Event = LxRtrNotifyData3;
  using Sink = ILxRtrPortNotifySink4Itf;
  using Source = ILxRtrPortNotifySource4Itf;
  using Shim = ILxRtrNotifyShim4Itf;

  // By level, then port, then criteria.
  struct Less {
    bool operator()(const Request& a, const Request& b) const {
      return std::tie(a.lPhysLvlID, a.lPort, a.eCriteria) < std::tie(b.lPhysLvlID, b.lPort, b.eCriteria);
    }
  };

  // An input change is registered by its input, an output change by its output.
  static Request KeyOf(const Event& e) {
    const bool byInput = e.eCriteria == rncLxInputLPR || e.eCriteria == rncLxInputXPT;
    return Request{e.lPhysLvlID, byInput ? e.lInput : e.lOutput, e.eCriteria};
  }

  static HRESULT Register(Source* s, Sink* self, const std::vector<Request>& r, LxStatus* st) {
    return s->RtrPortRegisterNotify(self, r, st);
  }
  static HRESULT Unregister(Source* s, Sink* self, const std::vector<Request>& r, LxStatus* st) {
    return s->RtrPortUnregisterNotify(self, r, st);
  }
  static HRESULT Cancel(Source* s, Sink* self, LxStatus* st) { return s->RtrPortCancelNotify(self, st); }
  static HRESULT Perform(Shim* shim, Sink* sink, const std::vector<Event>& e) {
    return shim->PerformRtrNotifications(sink, e);
  }
  static HRESULT Advise(Shim* shim, Source* self, std::int32_t advise) { return shim->RtrNotifyAdvise(self, advise); }
};

}  // namespace lx::notifymgr
