// The Stagetec Nexus router plug-in (protocol 19).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolStagetecCO/RtrProtocolStagetec.h"
#include "RtrProtocolFramework/ILxRtrProtocolXPTChangeImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// Adds only the device class to run and the plug-in's name to the framework's template; the
// protocol itself is in CRtrProtocolStagetec. The macro below hands the framework the function
// that creates it.
class CLxRtrProtocolStagetecImpl
    : public ILxRtrProtocolXPTChangeImpl<CRtrProtocolStagetec, ILxRtrProtocolStagetecItf> {
 public:
  CLxRtrProtocolStagetecImpl() : ILxRtrProtocolXPTChangeImpl("LxRtrProtocolStagetecCO") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolStagetecImplClass, &lx::CreateComInstance<CLxRtrProtocolStagetecImpl>})
