// CLxNotifyMgr: the COM class LxNotifyMgr. Towards the sinks of its process it is a device and
// router-port notification source; towards the system it is one sink, registered at the upstream
// source its client chooses, once per distinct request however many local sinks share it.
#pragma once

#include <atomic>

#include "Interfaces/LxNotifyMgrObj.h"
#include "LxNotifyMgrObj/ManagerState.h"
#include "LxNotifyMgrObj/NotifyChannel.h"
#include "LxNotifyMgrObj/NotifyKinds.h"

class CLxNotifyMgr : public ComObject<ILxNotifyMgr2Itf, ILxDevNotifySink2Itf, ILxDevNotifySource2Itf,
                                      ILxRtrPortNotifySink4Itf, ILxRtrPortNotifySource4Itf> {
 public:
  CLxNotifyMgr();

  // The object's end cancels at the upstream and lets the shims go, calls that pass the object
  // itself on: its own count keeps references taken and dropped meanwhile from ending it twice.
  ULONG AddRef() override { return ++m_refs; }
  ULONG Release() override;

  // ILxNotifyMgr2Itf
  HRESULT SetNotifySource(IUnknown* poSource, std::int32_t bReleaseOldSource) override;
  HRESULT SetDevNotifyShim(IUnknown* poShim) override;
  HRESULT SetRtrNotifyShim(IUnknown* poShim) override;
  HRESULT GetNotificationRequestMetrics(std::int32_t* plDevRequests, std::int32_t* plRtrRequests) override;
  HRESULT GetNotificationClientMetrics(std::int32_t* plDevRequests, std::int32_t* plRtrRequests,
                                       std::int32_t* plDevClientUsage, std::int32_t* plRtrClientUsage) override;

  // ILxDevNotifySink2Itf
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& poNotifyData, LxStatus* peStatus) override;
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override;

  // ILxDevNotifySource2Itf
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>& poRequests,
                            LxStatus* peStatus) override;
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>& poRequests,
                              LxStatus* peStatus) override;
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf* poSink, LxStatus* peStatus) override;

  // ILxRtrPortNotifySink4Itf
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData, LxStatus* peStatus) override;
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override;

  // ILxRtrPortNotifySource4Itf
  HRESULT RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* poSink, const std::vector<LxRtrNotifyRequest2>& poRequests,
                                LxStatus* peStatus) override;
  HRESULT RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* poSink,
                                  const std::vector<LxRtrNotifyRequest2>& poRequests, LxStatus* peStatus) override;
  HRESULT RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* poSink, LxStatus* peStatus) override;

 private:
  // Far above any real count: no Release during the end reaches 0 again.
  static constexpr ULONG kEnding = 1u << 30;

  // Disconnects the upstream without cancelling at it (it is going away).
  void DropSource();
  void End();

  std::atomic<ULONG> m_refs{0};
  lx::notifymgr::ManagerState m_state;
  lx::notifymgr::NotifyChannel<lx::notifymgr::DevNotifyKind> m_dev;
  lx::notifymgr::NotifyChannel<lx::notifymgr::RtrNotifyKind> m_rtr;
};
