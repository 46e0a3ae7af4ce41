// The Klotz router plug-in (protocol 20).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolKlotzCO/RtrProtocolKlotz.h"
#include "RtrProtocolFramework/ILxRtrProtocolImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// Uses the single-level template, because this router is read as a run of outputs through
// GetOutputXPTs and not as all levels of one output.
class CLxRtrProtocolKlotzImpl : public ILxRtrProtocolImpl<CRtrProtocolKlotz, ILxRtrProtocolKlotzItf> {
 public:
  CLxRtrProtocolKlotzImpl() : ILxRtrProtocolImpl("LxRtrProtocolKlotzCO") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolKlotzImplClass, &lx::CreateComInstance<CLxRtrProtocolKlotzImpl>})
