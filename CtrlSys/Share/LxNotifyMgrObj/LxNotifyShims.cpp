#include "LxNotifyMgrObj/LxNotifyShims.h"

namespace {

// The sink's answer does not change the shim's: whatever the sink does, the batch was handed on.
template <class Call>
HRESULT HandOn(const void* sink, std::size_t count, Call call) {
  if (sink == nullptr || count == 0) return S_OK;
  try {
    call();
  } catch (...) {
    // A throwing sink is the sink's own fault; the manager goes on with the next one.
  }
  return S_OK;
}

}  // namespace

HRESULT CLxDllDevNotifyShim::PerformDevNotifications(ILxDevNotifySink2Itf* poSink,
                                                     const std::vector<LxDevNotifyData>& poNotifyData) {
  return HandOn(poSink, poNotifyData.size(), [&] {
    LxStatus status = sLxSuccess;
    poSink->DevNotifyEvent(poNotifyData, &status);
  });
}

HRESULT CLxDllDevNotifyShim::DevNotifyAdvise(ILxDevNotifySource2Itf*, std::int32_t) { return S_FALSE; }

HRESULT CLxDllRtrNotifyShim::PerformRtrNotifications(ILxRtrPortNotifySink4Itf* poSink,
                                                     const std::vector<LxRtrNotifyData3>& poNotifyData) {
  return HandOn(poSink, poNotifyData.size(), [&] {
    LxStatus status = sLxSuccess;
    poSink->RtrPortNotifyEvent(poNotifyData, &status);
  });
}

HRESULT CLxDllRtrNotifyShim::RtrNotifyAdvise(ILxRtrPortNotifySource4Itf*, std::int32_t) { return S_FALSE; }
