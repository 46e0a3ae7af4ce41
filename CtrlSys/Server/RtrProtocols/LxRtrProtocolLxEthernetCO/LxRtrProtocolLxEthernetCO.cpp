// The plug-in of the system's own Ethernet routers: LXEP over TCP, and the compact router over
// UDP.
#include "Interfaces/LxRtrProtocol.h"
#include "LxepRtrProtocol/LxepProtocolClasses.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

namespace {

// Both classes pass this one component name, whichever transport they use.
constexpr char kComponent[] = "LxRtrProtocolLxEthernetCO";

class CLxRtrProtocolLxEthernetImpl
    : public lx::lxepprotocol::CLxepTcpProtocolImpl<RtrProtocolLxep, ILxRtrProtocolLxEthernetItf> {
 public:
  CLxRtrProtocolLxEthernetImpl() : CLxepProtocolImpl(kComponent) {}
};

class CLxRtrProtocolLxEthernetUDPImpl
    : public lx::lxepprotocol::CLxepUdpProtocolImpl<RtrProtocolLxep, ILxRtrProtocolLxEthernetItf> {
 public:
  CLxRtrProtocolLxEthernetUDPImpl() : CLxepUdpProtocolImpl(kComponent) {}
};

}  // namespace

// One shared object offers two classes with the same interface type, so a client chooses TCP or
// UDP by the CLSID it creates. A new class needs its own pair here, with its class entry and its
// create function.
LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolLxEthernetImplClass,
                        &lx::CreateComInstance<CLxRtrProtocolLxEthernetImpl>},
                       {&kLxRtrProtocolLxEthernetUDPImplClass,
                        &lx::CreateComInstance<CLxRtrProtocolLxEthernetUDPImpl>})
