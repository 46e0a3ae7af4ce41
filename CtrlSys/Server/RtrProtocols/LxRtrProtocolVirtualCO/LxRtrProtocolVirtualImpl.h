// CLxRtrProtocolVirtualImpl: the COM class of the virtual router plug-in (coclass
// LxRtrProtocolVirtualImpl): the framework's protocol interfaces over RtrProtocolVirt, and
// ILxRtrProtocolVirtualItf, through which the router server adds the levels it serves, and
// ILxRtrProtocolUnsavedTakesItf, through which it makes takes without waiting for their saves.
#pragma once

#include "LxRtrProtocolVirtualCO/RtrProtocolVirt.h"
#include "RtrProtocolFramework/ILxRtrProtocolExImpl.h"

class CLxRtrProtocolVirtualImpl
    : public ILxRtrProtocolExImpl<RtrProtocolVirt, ILxRtrProtocolVirtualItf, ILxRtrProtocolUnsavedTakesItf> {
 public:
  static constexpr const char* kComponentName = "LxRtrProtocolVirtualCO";

  CLxRtrProtocolVirtualImpl() : ILxRtrProtocolExImpl(kComponentName) {}

  // Always S_OK; what was refused is in the plug-in's log.
  HRESULT AddLvl(const LxPhysLvlInfo3& oLxPhysLvlInfo) override;

  // Under the object lock, as SetOutputXPTs; the saves are handed over, not waited for.
  HRESULT SetOutputXPTsUnsaved(const std::vector<LxShareRtrXPT>& poXPTs, std::vector<LxStatus>* peTakeStatus,
                               std::int32_t* plCall, LxStatus* peStatus) override;
  // Outside the object lock: reads and other takes go on while it waits for the disk.
  HRESULT WaitTakesSaved(std::int32_t lCall, std::int32_t lWaitMsec, std::vector<LxStatus>* peTakeStatus,
                         LxStatus* peStatus) override;
};
