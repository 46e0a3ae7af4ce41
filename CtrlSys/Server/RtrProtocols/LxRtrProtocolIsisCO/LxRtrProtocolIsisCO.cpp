// The ISIS router plug-in (protocol 10).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolIsisCO/RtrProtocolIsis.h"
#include "RtrProtocolFramework/ILxRtrProtocolMultiLvlImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// Joins the device class to its COM interface through the multi-level template, because one ISIS
// status reply carries the inputs of all levels of an output.
class CLxRtrProtocolIsisImpl : public ILxRtrProtocolMultiLvlImpl<CRtrProtocolIsis, ILxRtrProtocolIsisItf> {
 public:
  CLxRtrProtocolIsisImpl() : ILxRtrProtocolMultiLvlImpl("LxRtrProtocolIsisCO") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolIsisImplClass, &lx::CreateComInstance<CLxRtrProtocolIsisImpl>})
