// CLxRtrProtocolLxMXPUImpl: the COM class of the master-control plug-in (coclass
// LxRtrProtocolLxMXPUImpl): the framework's protocol interfaces over RtrProtocolLxepMrCtl.
#pragma once

#include "LxRtrProtocolLxMXPUCO/RtrProtocolLxepMrCtl.h"
#include "RtrProtocolFramework/ILxRtrProtocolExImpl.h"

class CLxRtrProtocolLxMXPUImpl : public ILxRtrProtocolExImpl<RtrProtocolLxepMrCtl, ILxRtrProtocolLxMXPUItf> {
 public:
  static constexpr const char* kComponentName = "LxRtrProtocolLxMXPUCO";

  CLxRtrProtocolLxMXPUImpl() : ILxRtrProtocolExImpl(kComponentName) {}
};
