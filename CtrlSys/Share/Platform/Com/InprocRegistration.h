// What an in-process server's DllRegisterServer and DllUnregisterServer do: register each of its
// classes with the module's own path as InprocServer32, or remove them.
#pragma once

#include <span>
#include <string>

#include "Platform/Com/Activation.h"
#include "Platform/Com/CoClassInfo.h"

namespace lx {

// "<name> Class" with the class's ProgIDs, in-process.
ClassRegistration InprocRegistrationOf(const CoClassInfo& info, const char* threadingModel);

// The absolute path of the loaded module that holds `addressInModule`, or "".
std::string ModulePathOf(const void* addressInModule);

// Registers every class for the module holding `addressInModule`; the first failure ends it.
HRESULT RegisterInprocClasses(std::span<const ClassRegistration> classes, const void* addressInModule);
// Removes every class; the last failure is the result.
HRESULT UnregisterClasses(std::span<const ClassRegistration> classes);

}  // namespace lx
