// The plug-in module LxRtrProtocolVirtualCO: its class object and self-registration.
#include "LxRtrProtocolVirtualCO/LxRtrProtocolVirtualImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolVirtualImplClass, &lx::CreateComInstance<CLxRtrProtocolVirtualImpl>})
