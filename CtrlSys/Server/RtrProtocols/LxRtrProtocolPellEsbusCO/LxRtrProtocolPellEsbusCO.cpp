// The plug-in module LxRtrProtocolPellEsbusCO (protocol number 3): its class object and
// self-registration.
#include "LxRtrProtocolPellEsbusCO/RtrProtocolEsbP.h"
#include "RtrProtocolFramework/ILxRtrProtocolXPTChangeImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

class CLxRtrProtocolPellEsbusImpl
    : public ILxRtrProtocolXPTChangeImpl<lx::pellton::RtrProtocolEsbP, ILxRtrProtocolPellEsbusItf> {
 public:
  CLxRtrProtocolPellEsbusImpl() : ILxRtrProtocolXPTChangeImpl("LxRtrProtocolPellEsbusCO") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolPellEsbusImplClass, &lx::CreateComInstance<CLxRtrProtocolPellEsbusImpl>})
