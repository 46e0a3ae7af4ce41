// The DHD router plug-in (protocol 22).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolDHDCO/RtrProtocolDHD.h"
#include "RtrProtocolFramework/ILxRtrProtocolImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// The COM object around CRtrProtocolDHD; it adds nothing but the name it hands to the framework.
class CLxRtrProtocolDHDImpl : public ILxRtrProtocolImpl<CRtrProtocolDHD, ILxRtrProtocolDHDItf> {
 public:
  CLxRtrProtocolDHDImpl() : ILxRtrProtocolImpl("LxRtrProtocolDHDCO") {}
};

}  // namespace

// Pairs the class ID with the function that creates the object, so both must name the same
// implementation.
LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolDHDImplClass, &lx::CreateComInstance<CLxRtrProtocolDHDImpl>})
