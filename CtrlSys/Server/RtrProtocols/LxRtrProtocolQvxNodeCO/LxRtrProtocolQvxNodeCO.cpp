// The plug-in of the node routers: the LXEP message set over TCP (and a UDP class that only
// its CLSID selects).
#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolQvxNodeCO/RtrProtocolQvxNode.h"
#include "LxepRtrProtocol/LxepProtocolClasses.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

constexpr char kComponent[] = "LxRtrProtocolQvxNodeCO";

class CLxRtrProtocolQvxNodeImpl
    : public lx::lxepprotocol::CLxepTcpProtocolImpl<RtrProtocolQvxNode, ILxRtrProtocolQvxNodeItf> {
 public:
  CLxRtrProtocolQvxNodeImpl() : CLxepProtocolImpl(kComponent) {}
};

class CLxRtrProtocolQvxNodeUDPImpl
    : public lx::lxepprotocol::CLxepUdpProtocolImpl<RtrProtocolQvxNode, ILxRtrProtocolQvxNodeItf> {
 public:
  CLxRtrProtocolQvxNodeUDPImpl() : CLxepUdpProtocolImpl(kComponent) {}
};

}  // namespace

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolQvxNodeImplClass,
                        &lx::CreateComInstance<CLxRtrProtocolQvxNodeImpl>},
                       {&kLxRtrProtocolQvxNodeUDPImplClass,
                        &lx::CreateComInstance<CLxRtrProtocolQvxNodeUDPImpl>})
