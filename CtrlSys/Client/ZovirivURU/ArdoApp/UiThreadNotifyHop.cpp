/*
 * Stands between a notification source and its sink. Registrations go upstream with this object as
 * the sink, batches come back to DevNotifyEvent, and each is posted as a task that passes it to
 * the downstream sink set at the time the task runs.
 */
#include "UiThreadNotifyHop.h"


HRESULT CUiThreadNotifyHop::DevRegisterNotify(ILxDevNotifySink2Itf* poSink,
                                              const std::vector<DevNotifyRequest>& poRequests, LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  if (poSink != nullptr) m_downstream = poSink;
  return m_upstream->DevRegisterNotify(this, poRequests, peStatus);
}

HRESULT CUiThreadNotifyHop::DevUnregisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>& poRequests,
                                                LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  return m_upstream->DevUnregisterNotify(this, poRequests, peStatus);
}

HRESULT CUiThreadNotifyHop::DevCancelNotify(ILxDevNotifySink2Itf* poSink, LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  ILxDevNotifySink2Itf* expected = poSink;
  // Clears the downstream only while it is still poSink, so a cancel from an earlier sink leaves a
  // newer one in place.
  m_downstream.compare_exchange_strong(expected, nullptr);
  return m_upstream->DevCancelNotify(this, peStatus);
}

HRESULT CUiThreadNotifyHop::DevNotifyEvent(const std::vector<LxDevNotifyData>& poNotifyData, LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  DeliverOnUiThread(poNotifyData);
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CUiThreadNotifyHop::DevNotifyDisconnect(LxStatus* peStatus) {
  if (peStatus == nullptr) return E_POINTER;
  *peStatus = sLxSuccess;
  return S_OK;
}

void CUiThreadNotifyHop::DeliverOnUiThread(const std::vector<LxDevNotifyData>& records) {
  // The task holds a reference to this object and its own copy of the records, since the caller's
  // vector may be gone when it runs.
  m_handOver.Post([self = ComPtr<CUiThreadNotifyHop>(this), records] {
    ILxDevNotifySink2Itf* sink = self->m_downstream;
    if (sink == nullptr) return;
    LxStatus ignored = sLxFailed;
    sink->DevNotifyEvent(records, &ignored);
  });
}
