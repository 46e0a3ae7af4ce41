// CLxRtrProtocolCtrlSysImpl: the COM class of the peer control-system plug-in (coclass
// LxRtrProtocolCtrlSysImpl): the framework's protocol interfaces over RtrProtocolCtrlSys.
#pragma once

#include "LxRtrProtocolCtrlSysCO/RtrProtocolCtrlSys.h"
#include "RtrProtocolFramework/ILxRtrProtocolExImpl.h"

class CLxRtrProtocolCtrlSysImpl : public ILxRtrProtocolExImpl<RtrProtocolCtrlSys, ILxRtrProtocolCtrlSysItf> {
 public:
  static constexpr const char* kComponentName = "LxRtrProtocolCtrlSysCO";

  CLxRtrProtocolCtrlSysImpl() : ILxRtrProtocolExImpl(kComponentName) {}
};
