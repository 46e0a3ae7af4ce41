/*
 * Forwards the manager's COM calls to two channels, m_dev and m_rtr, which share the lock and the
 * upstream turns in m_state. Registrations from local sinks pass through SourceCall to a channel,
 * which tells the upstream source of requests that are new; events come back through SinkCall into
 * Deliver, which calls the sinks through the shim. One source serves both channels, so a
 * disconnect reported for either kind drops it for both. The last Release runs End, which lets go
 * of the source, the shims and the sinks in that order before the object is deleted.
 */
#include "LxNotifyMgrObj/LxNotifyMgr.h"

#include "Platform/Bus/Bus.h"

namespace {

// Runs a source method's body: pointer checks, and no exception leaves the object.
template <class Body>
HRESULT SourceCall(const void* sink, LxStatus* peStatus, Body body) {
  // With a null pointer the body never runs, so the channel's request map stays untouched.
  if (sink == nullptr || peStatus == nullptr) return E_POINTER;
  try {
    *peStatus = body();
    return S_OK;
  } catch (const std::bad_alloc&) {
    // On this path and the next *peStatus keeps the caller's value; only the HRESULT tells of the
    // failure.
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

template <class Body>
HRESULT SinkCall(Body body) {
  try {
    body();
  } catch (...) {
    // An upstream's thread never sees the manager's failures.
  }
  return S_OK;
}

}  // namespace

// The channels hold a reference to m_state and plain, uncounted pointers to the manager, so
// m_state must stay declared before them, and they add nothing to the manager's own count.
CLxNotifyMgr::CLxNotifyMgr()
    : m_dev(m_state, static_cast<ILxDevNotifySink2Itf*>(this), static_cast<ILxDevNotifySource2Itf*>(this)),
      m_rtr(m_state, static_cast<ILxRtrPortNotifySink4Itf*>(this), static_cast<ILxRtrPortNotifySource4Itf*>(this)) {}

ULONG CLxNotifyMgr::Release() {
  const ULONG left = --m_refs;
  if (left == 0) {
    m_refs = kEnding;
    End();
    delete this;
  }
  // The count was copied to a local because no member may be read after the delete.
  return left;
}

// The source goes first, so that the upstream hears the cancel before anything else is taken down.
// Without a shim Deliver returns at once, so no new delivery starts by the time Clear drops the
// sinks.
void CLxNotifyMgr::End() {
  SetNotifySource(nullptr, 1);
  SetDevNotifyShim(nullptr);
  SetRtrNotifyShim(nullptr);
  CoDisconnectObject(GetUnknown(), 0);
  m_dev.Clear();
  m_rtr.Clear();
}

// ---- ILxNotifyMgr2Itf ------------------------------------------------------------------------------

HRESULT CLxNotifyMgr::SetNotifySource(IUnknown* poSource, std::int32_t bReleaseOldSource) {
  try {
    // Both channels change under one hold of the lock, so no registration can find one on the new
    // source and the other still on the old.
    std::unique_lock lock(m_state.lock);
    auto dev = m_dev.ReplaceSource(poSource, bReleaseOldSource != 0);
    auto rtr = m_rtr.ReplaceSource(poSource, bReleaseOldSource != 0);
    // Taken before the unlock: a Register that already sees the new source gets a later turn, and
    // its call follows the full list sent by ApplySourceChange.
    lx::notifymgr::UpstreamTurns::Turn turn = m_state.turns.Take();
    lock.unlock();
    turn.Wait();
    m_dev.ApplySourceChange(dev);
    m_rtr.ApplySourceChange(rtr);
  } catch (...) {
    // The source stays as far as it was changed; the call answers S_OK as always.
  }
  return S_OK;
}

// The requests and their sinks stay in the channels, so the next SetNotifySource registers them
// again at the new source.
void CLxNotifyMgr::DropSource() { SetNotifySource(nullptr, 0); }

HRESULT CLxNotifyMgr::SetDevNotifyShim(IUnknown* poShim) { return m_dev.SetShim(poShim); }

HRESULT CLxNotifyMgr::SetRtrNotifyShim(IUnknown* poShim) { return m_rtr.SetShim(poShim); }

HRESULT CLxNotifyMgr::GetNotificationRequestMetrics(std::int32_t* plDevRequests, std::int32_t* plRtrRequests) {
  if (plDevRequests == nullptr || plRtrRequests == nullptr) return S_OK;
  std::lock_guard lock(m_state.lock);
  *plDevRequests = m_dev.RequestCount();
  *plRtrRequests = m_rtr.RequestCount();
  return S_OK;
}

// Two sinks registered for the same single device request give 1 in *plDevRequests and 2 in
// *plDevClientUsage.
HRESULT CLxNotifyMgr::GetNotificationClientMetrics(std::int32_t* plDevRequests, std::int32_t* plRtrRequests,
                                                   std::int32_t* plDevClientUsage, std::int32_t* plRtrClientUsage) {
  GetNotificationRequestMetrics(plDevRequests, plRtrRequests);
  if (plDevClientUsage == nullptr || plRtrClientUsage == nullptr) return S_OK;
  // The lock is not recursive, so it is taken only after the call above has let it go; the two
  // pairs of numbers may therefore come from different moments.
  std::lock_guard lock(m_state.lock);
  *plDevClientUsage = m_dev.ClientUsage();
  *plRtrClientUsage = m_rtr.ClientUsage();
  return S_OK;
}

// ---- device notifications ---------------------------------------------------------------------------

HRESULT CLxNotifyMgr::DevNotifyEvent(const std::vector<LxDevNotifyData>& poNotifyData, LxStatus*) {
  return SinkCall([&] { m_dev.Deliver(poNotifyData); });
}

HRESULT CLxNotifyMgr::DevNotifyDisconnect(LxStatus* peStatus) {
  DropSource();
  if (peStatus) *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CLxNotifyMgr::DevRegisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>& poRequests,
                                        LxStatus* peStatus) {
  return SourceCall(poSink, peStatus, [&] { return m_dev.Register(poSink, poRequests); });
}

HRESULT CLxNotifyMgr::DevUnregisterNotify(ILxDevNotifySink2Itf* poSink,
                                          const std::vector<DevNotifyRequest>& poRequests, LxStatus* peStatus) {
  return SourceCall(poSink, peStatus, [&] { return m_dev.Unregister(poSink, poRequests); });
}

HRESULT CLxNotifyMgr::DevCancelNotify(ILxDevNotifySink2Itf* poSink, LxStatus* peStatus) {
  return SourceCall(poSink, peStatus, [&] { return m_dev.Cancel(poSink); });
}

// ---- router-port notifications ----------------------------------------------------------------------

HRESULT CLxNotifyMgr::RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData, LxStatus*) {
  return SinkCall([&] { m_rtr.Deliver(poNotifyData); });
}

HRESULT CLxNotifyMgr::RtrPortNotifyDisconnect(LxStatus* peStatus) {
  DropSource();
  if (peStatus) *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CLxNotifyMgr::RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* poSink,
                                            const std::vector<LxRtrNotifyRequest2>& poRequests, LxStatus* peStatus) {
  return SourceCall(poSink, peStatus, [&] { return m_rtr.Register(poSink, poRequests); });
}

HRESULT CLxNotifyMgr::RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* poSink,
                                              const std::vector<LxRtrNotifyRequest2>& poRequests,
                                              LxStatus* peStatus) {
  return SourceCall(poSink, peStatus, [&] { return m_rtr.Unregister(poSink, poRequests); });
}

HRESULT CLxNotifyMgr::RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* poSink, LxStatus* peStatus) {
  return SourceCall(poSink, peStatus, [&] { return m_rtr.Cancel(poSink); });
}
