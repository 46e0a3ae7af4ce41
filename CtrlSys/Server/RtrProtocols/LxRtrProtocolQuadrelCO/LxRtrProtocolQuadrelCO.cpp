// The plug-in module LxRtrProtocolQuadrelCO (protocol number 23): its class object and
// self-registration.
#include "LxRtrProtocolQuadrelCO/RtrProtocolQuadrel.h"
#include "RtrProtocolFramework/ILxRtrProtocolImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

class CLxRtrProtocolQuadrelImpl : public ILxRtrProtocolImpl<lx::quadrel::CRtrProtocolQuadrel, ILxRtrProtocolQuadrelItf> {
 public:
  CLxRtrProtocolQuadrelImpl() : ILxRtrProtocolImpl("LxRtrProtocolQuadrelCO") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolQuadrelImplClass, &lx::CreateComInstance<CLxRtrProtocolQuadrelImpl>})
