// The class of the test plug-in LxRtrProtocolTestPlugin.so: a device with only what every device
// class must supply, so that every other call shows the framework's defaults.
#pragma once

#include "Interfaces/ItfSupport.h"

inline constexpr CLSID CLSID_LxRtrProtocolTestImpl = lx::Guid("{0B6E2A51-6A43-5C1E-9F0A-7D41C2E8B301}");
inline constexpr lx::CoClassInfo kLxRtrProtocolTestImplClass{
    "LxRtrProtocolTestImpl", CLSID_LxRtrProtocolTestImpl, "LxRtrProtocolTestPlugin.LxRtrProtocolTestImpl.1",
    "LxRtrProtocolTestPlugin.LxRtrProtocolTestImpl", GUID_NULL, "", ""};

// What the test device answers for the operations it must supply.
namespace test_device {
inline constexpr const char* kBadInitString = "bad";      // Initialize answers sLxInvalidArgument
inline constexpr const char* kChopThrows = "chop throws";  // the text of SetOutputChop's exception
inline constexpr std::int32_t kRtrType = 42;              // GetPhysLvlInfoFromRtr's lRtrType
}  // namespace test_device
