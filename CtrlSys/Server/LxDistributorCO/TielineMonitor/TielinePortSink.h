// The tieline monitor's router-port notification sink: the object the router server holds and
// calls. It outlives the monitor when the server still holds it; a detached sink answers
// events with status 0 and passes nothing on.
#pragma once

#include <shared_mutex>

#include "Interfaces/LxRouting.h"
#include "Platform/Com/Unknown.h"

namespace lx::tieline {

class CLxTielineMonitor;

class CTielinePortSink final : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  explicit CTielinePortSink(CLxTielineMonitor* monitor) : m_monitor(monitor) {}
  // Waits for events being passed on, then passes none on any more.
  void Detach();

  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& poNotifyData, LxStatus* peStatus) override;
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override;

 private:
  std::shared_mutex m_lock;
  CLxTielineMonitor* m_monitor;
};

}  // namespace lx::tieline
