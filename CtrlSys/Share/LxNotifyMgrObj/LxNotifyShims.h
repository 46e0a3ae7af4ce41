// The two shims through which the manager calls its sinks: each hands a sink its share of a
// batch as it is and keeps nothing. A client creates the shim on the thread its sinks expect
// their events on; this platform carries no call between threads, so the shims call the sink on
// the delivering thread.
#pragma once

#include "Interfaces/LxNotifyMgrObj.h"

class CLxDllDevNotifyShim : public ComObject<ILxDllDevNotifyShim, ILxDevNotifyShim2Itf> {
 public:
  HRESULT PerformDevNotifications(ILxDevNotifySink2Itf* poSink,
                                  const std::vector<LxDevNotifyData>& poNotifyData) override;
  HRESULT DevNotifyAdvise(ILxDevNotifySource2Itf* poSource, std::int32_t bAdvise) override;
};

class CLxDllRtrNotifyShim : public ComObject<ILxDllRtrNotifyShim, ILxRtrNotifyShim4Itf> {
 public:
  HRESULT PerformRtrNotifications(ILxRtrPortNotifySink4Itf* poSink,
                                  const std::vector<LxRtrNotifyData3>& poNotifyData) override;
  HRESULT RtrNotifyAdvise(ILxRtrPortNotifySource4Itf* poSource, std::int32_t bAdvise) override;
};
