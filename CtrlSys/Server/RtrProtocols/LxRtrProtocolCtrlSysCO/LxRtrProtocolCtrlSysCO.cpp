// The plug-in module LxRtrProtocolCtrlSysCO: its class object and self-registration.
#include "LxRtrProtocolCtrlSysCO/LxRtrProtocolCtrlSysImpl.h"
#include "RtrProtocolFramework/RtrProtocolPlugin.h"

LX_RTR_PROTOCOL_PLUGIN({&kLxRtrProtocolCtrlSysImplClass, &lx::CreateComInstance<CLxRtrProtocolCtrlSysImpl>})
