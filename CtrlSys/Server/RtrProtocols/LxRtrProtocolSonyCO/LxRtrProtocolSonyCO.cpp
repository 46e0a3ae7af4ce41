// The Sony serial router plug-in (protocol 12).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolSonyCO/RtrProtocolSony.h"
#include "RtrProtocolFramework/ILxRtrProtocolImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// Unlike a multi-level plug-in, this one builds on ILxRtrProtocolImpl, whose device reads a block
// of outputs on one level.
class CLxRtrProtocolSonyImpl : public ILxRtrProtocolImpl<CRtrProtocolSony, ILxRtrProtocolSonyItf> {
 public:
  CLxRtrProtocolSonyImpl() : ILxRtrProtocolImpl("LxRtrProtocolSonyCO") {}
};

}  // namespace

// Pairs the class object with the factory that creates the implementation.
LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolSonyImplClass, &lx::CreateComInstance<CLxRtrProtocolSonyImpl>})
