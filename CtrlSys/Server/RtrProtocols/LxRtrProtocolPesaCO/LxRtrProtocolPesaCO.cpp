// The Pesa router plug-in (protocol 8).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolPesaCO/RtrProtocolPesa.h"
#include "RtrProtocolFramework/ILxRtrProtocolMultiLvlImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// Holds no protocol logic of its own: the base template is given the device class RtrProtocolPesa
// and its interface, and this class adds only a name string.
class CLxRtrProtocolPesaImpl : public ILxRtrProtocolMultiLvlImpl<RtrProtocolPesa, ILxRtrProtocolPesaItf> {
 public:
  CLxRtrProtocolPesaImpl() : ILxRtrProtocolMultiLvlImpl("LxRtrProtocolPesaCO") {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolPesaImplClass, &lx::CreateComInstance<CLxRtrProtocolPesaImpl>})
