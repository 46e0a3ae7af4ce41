// The Sierra Video router plug-in (protocol 17).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolSierraVideoCO/RtrProtocolSierraVideo.h"
#include "RtrProtocolFramework/ILxRtrProtocolMultiLvlImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// The template base supplies the COM methods on top of the device class; the name given to it is
// all that is added here.
class CLxRtrProtocolSierraVideoImpl
    : public ILxRtrProtocolMultiLvlImpl<CRtrProtocolSierraVideo, ILxRtrProtocolSierraVideoItf> {
 public:
  CLxRtrProtocolSierraVideoImpl() : ILxRtrProtocolMultiLvlImpl("LxRtrProtocolSierraVideoCO") {}
};

}  // namespace

// Pairs the class object with its factory, through which the class in the unnamed namespace is
// created.
LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolSierraVideoImplClass, &lx::CreateComInstance<CLxRtrProtocolSierraVideoImpl>})
