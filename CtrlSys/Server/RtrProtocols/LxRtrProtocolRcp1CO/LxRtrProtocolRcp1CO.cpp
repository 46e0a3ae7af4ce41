// The RCP-1 router plug-in (protocol 2).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolRcp1CO/RtrProtocolRcp1.h"
#include "RtrProtocolFramework/ILxRtrProtocolMultiLvlImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// Binds the RCP-1 device class to the shared multi-level COM implementation, which does the
// interface work; only the component name is added here.
class CLxRtrProtocolRcp1Impl : public ILxRtrProtocolMultiLvlImpl<RtrProtocolRcp1, ILxRtrProtocolRcp1Itf> {
 public:
  CLxRtrProtocolRcp1Impl() : ILxRtrProtocolMultiLvlImpl("LxRtrProtocolRcp1CO") {}
};

}  // namespace

// Pairs the class description with the function that creates its instances.
LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolRcp1ImplClass, &lx::CreateComInstance<CLxRtrProtocolRcp1Impl>})
