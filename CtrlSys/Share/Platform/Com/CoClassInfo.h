// The description of a coclass that registration and activation need: CLSID, ProgIDs, AppID and
// the program that serves it. The generated interface headers define one per coclass.
#pragma once

#include "Platform/Com/Guid.h"

namespace lx {

struct CoClassInfo {
  const char* name;
  CLSID clsid;
  const char* progId;                    // versioned, "" when none
  const char* versionIndependentProgId;  // "" when none
  GUID appId;                            // GUID_NULL when none
  const char* appIdName;                 // "" when none
  const char* server;                    // the program that serves the class, "" when in-process
};

}  // namespace lx
