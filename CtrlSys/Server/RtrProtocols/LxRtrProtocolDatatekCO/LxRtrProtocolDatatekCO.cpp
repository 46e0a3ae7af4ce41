// The Datatek router plug-in (protocol 11).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolDatatekCO/RtrProtocolDatatek.h"
#include "RtrProtocolFramework/ILxRtrProtocolMultiLvlImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// Joins the device class to its COM interface through the multi-level template, because a Datatek
// status reply lists the inputs of several levels of one output at once.
class CLxRtrProtocolDatatekImpl
    : public ILxRtrProtocolMultiLvlImpl<CRtrProtocolDatatek, ILxRtrProtocolDatatekItf> {
 public:
  CLxRtrProtocolDatatekImpl() : ILxRtrProtocolMultiLvlImpl("LxRtrProtocolDatatekCO") {}
};

}  // namespace

// Pairs the class description with the function that creates its instances.
LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolDatatekImplClass, &lx::CreateComInstance<CLxRtrProtocolDatatekImpl>})
