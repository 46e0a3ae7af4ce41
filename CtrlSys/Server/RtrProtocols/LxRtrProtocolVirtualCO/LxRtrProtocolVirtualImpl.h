// CLxRtrProtocolVirtualImpl: the COM class of the virtual router plug-in (coclass
// LxRtrProtocolVirtualImpl): the framework's protocol interfaces over RtrProtocolVirt, and
// ILxRtrProtocolVirtualItf, through which the router server adds the levels it serves.
#pragma once

#include "LxRtrProtocolVirtualCO/RtrProtocolVirt.h"
#include "RtrProtocolFramework/ILxRtrProtocolExImpl.h"

class CLxRtrProtocolVirtualImpl : public ILxRtrProtocolExImpl<RtrProtocolVirt, ILxRtrProtocolVirtualItf> {
 public:
  static constexpr const char* kComponentName = "LxRtrProtocolVirtualCO";

  CLxRtrProtocolVirtualImpl() : ILxRtrProtocolExImpl(kComponentName) {}

  // Always S_OK; what was refused is in the plug-in's log.
  HRESULT AddLvl(const LxPhysLvlInfo3& oLxPhysLvlInfo) override;
};
