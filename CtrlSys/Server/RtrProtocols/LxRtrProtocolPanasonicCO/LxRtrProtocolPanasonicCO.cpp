// The Panasonic router plug-in (protocol 24).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolPanasonicCO/RtrProtocolPanasonic.h"
#include "RtrProtocolFramework/ILxRtrProtocolImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// Joins the device class to its COM interface through the framework template; it adds only the
// name passed to the base.
class CLxRtrProtocolPanasonicImpl : public ILxRtrProtocolImpl<RtrProtocolPanasonic, ILxRtrProtocolPanasonicItf> {
 public:
  CLxRtrProtocolPanasonicImpl() : ILxRtrProtocolImpl("LxRtrProtocolPanasonicCO") {}
};

}  // namespace

// Pairs the class object with its creating function.
LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolPanasonicImplClass, &lx::CreateComInstance<CLxRtrProtocolPanasonicImpl>})
