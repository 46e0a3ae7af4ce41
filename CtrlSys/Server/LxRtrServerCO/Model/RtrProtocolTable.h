// Which plug-in class serves each router protocol number.
#pragma once

#include <cstdint>

#include "Interfaces/LxRtrProtocol.h"

// False for a number without a plug-in (0, or outside 1 to 25).
bool GetProtocolClassID(std::int32_t protocol, CLSID& clsid);
bool IsValidProtocol(std::int32_t protocol);
// S_OK with no object for a number without a plug-in; else the activation's HRESULT.
HRESULT CreateProtocolObject(std::int32_t protocol, ComPtr<ILxRtrProtocol4Itf>& object);
