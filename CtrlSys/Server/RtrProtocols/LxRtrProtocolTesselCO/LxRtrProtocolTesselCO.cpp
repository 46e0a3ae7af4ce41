// The plug-in module LxRtrProtocolTesselCO (protocol number 15): its class object and
// self-registration.
#include "LxRtrProtocolTesselCO/RtrProtocolTessel.h"
#include "RtrProtocolFramework/ILxRtrProtocolGetChangesImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

class CLxRtrProtocolTesselImpl
    : public ILxRtrProtocolGetChangesImpl<lx::tessel::RtrProtocolTessel, ILxRtrProtocolTesselItf> {
 public:
  CLxRtrProtocolTesselImpl() : ILxRtrProtocolGetChangesImpl("LxRtrProtocolTesselCO") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolTesselImplClass, &lx::CreateComInstance<CLxRtrProtocolTesselImpl>})
