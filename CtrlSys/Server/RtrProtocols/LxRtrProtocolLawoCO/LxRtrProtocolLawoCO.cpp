// The Lawo router plug-in (protocol 21).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolLawoCO/RtrProtocolLawo.h"
#include "RtrProtocolFramework/ILxRtrProtocolImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// The template joins the device class to its COM interface; this class adds only the component
// name, and the registration below ties it to its class entry.
class CLxRtrProtocolLawoImpl : public ILxRtrProtocolImpl<CRtrProtocolLawo, ILxRtrProtocolLawoItf> {
 public:
  CLxRtrProtocolLawoImpl() : ILxRtrProtocolImpl("LxRtrProtocolLawoCO") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolLawoImplClass, &lx::CreateComInstance<CLxRtrProtocolLawoImpl>})
