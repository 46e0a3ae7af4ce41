// The plug-in module LxRtrProtocolLxMXPUCO: its class object and self-registration.
#include "LxRtrProtocolLxMXPUCO/LxRtrProtocolLxMXPUImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolLxMXPUImplClass, &lx::CreateComInstance<CLxRtrProtocolLxMXPUImpl>})
