// CUiThreadNotifyHop: the notification client's device notifications, carried over to the
// user-interface thread. The client of the client protocol calls its sinks on a delivery thread
// of its own, while the panel controls that the notification manager serves live on the
// user-interface thread: the manager takes this object as its upstream source (and, when the
// clients deliver straight to a sink, the clients take it as their sink), and every batch reaches
// the manager from the user-interface thread's event loop, in arrival order, through the
// application's bounded hand-over (whose resync makes good what it had to drop).
#pragma once

#include <atomic>

#include "UiHandOver.h"
#include "Interfaces/LxRouting.h"
#include "Platform/Com/Unknown.h"

class CUiThreadNotifyHop : public ComObject<ILxDevNotifySource2Itf, ILxDevNotifySink2Itf> {
 public:
  // `upstream` must outlive this object's registrations (the application cancels them first);
  // `handOver` must outlive the clients' calls.
  CUiThreadNotifyHop(ILxDevNotifySource2Itf* upstream, lx::client::UiHandOver& handOver)
      : m_upstream(upstream), m_handOver(handOver) {}

  // Where the batches go, for clients that deliver straight to a sink; null: nowhere. Not held:
  // its owner sets null before it goes.
  void SetDownstream(ILxDevNotifySink2Itf* sink) { m_downstream = sink; }

  // ILxDevNotifySource2Itf: forwarded to the upstream with this object as the sink; the sink
  // given becomes the downstream.
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>& poRequests,
                            LxStatus* peStatus) override;
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>& poRequests,
                              LxStatus* peStatus) override;
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf* poSink, LxStatus* peStatus) override;

  // ILxDevNotifySink2Itf: called on the client's thread; queued for the user-interface thread.
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& poNotifyData, LxStatus* peStatus) override;
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override;

 private:
  void DeliverOnUiThread(const std::vector<LxDevNotifyData>& records);

  ILxDevNotifySource2Itf* const m_upstream;
  lx::client::UiHandOver& m_handOver;
  std::atomic<ILxDevNotifySink2Itf*> m_downstream{nullptr};
};
