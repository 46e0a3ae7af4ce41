// The plug-in module LxRtrProtocolMeridorCO (protocol number 4): its class object and
// self-registration.
#include "LxRtrProtocolMeridorCO/RtrProtocolMdTCI.h"
#include "RtrProtocolFramework/ILxRtrProtocolMultiLvlImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

class CLxRtrProtocolMeridorImpl
    : public ILxRtrProtocolMultiLvlImpl<lx::meridor::RtrProtocolMdTCI, ILxRtrProtocolMeridorItf> {
 public:
  CLxRtrProtocolMeridorImpl() : ILxRtrProtocolMultiLvlImpl("LxRtrProtocolMeridorCO") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolMeridorImplClass, &lx::CreateComInstance<CLxRtrProtocolMeridorImpl>})
