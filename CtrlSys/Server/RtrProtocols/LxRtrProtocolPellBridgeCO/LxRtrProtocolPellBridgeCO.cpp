// The plug-in module LxRtrProtocolPellBridgeCO (protocol number 14): the ES-Bus protocol under the
// bridge's own class, so that a control point can be configured as the bridge to a Pellton
// control system. It speaks exactly what the ES-Bus plug-in speaks.
#include "LxRtrProtocolPellEsbusCO/RtrProtocolEsbP.h"
#include "RtrProtocolFramework/ILxRtrProtocolXPTChangeImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

class CLxRtrProtocolPellBridgeImpl
    : public ILxRtrProtocolXPTChangeImpl<lx::pellton::RtrProtocolEsbP, ILxRtrProtocolPellBridgeItf> {
 public:
  CLxRtrProtocolPellBridgeImpl() : ILxRtrProtocolXPTChangeImpl("LxRtrProtocolPellBridgeCO") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolPellBridgeImplClass, &lx::CreateComInstance<CLxRtrProtocolPellBridgeImpl>})
