// The Probel router plug-in (protocol 6): SW-P-02 or SW-P-08 over a serial line or TCP.
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolProBelCO/RtrProtocolProBel.h"
#include "RtrProtocolFramework/ILxRtrProtocolExImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

class CLxRtrProtocolProBelImpl : public ILxRtrProtocolExImpl<RtrProtocolProBel, ILxRtrProtocolProBelItf> {
 public:
  CLxRtrProtocolProBelImpl() : ILxRtrProtocolExImpl("LxRtrProtocolProBelCO") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolProBelImplClass, &lx::CreateComInstance<CLxRtrProtocolProBelImpl>})
