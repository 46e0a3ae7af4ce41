// Points the user-local tree (and so the logs directory of the saved states and the routers'
// logs) at a fresh temporary folder for the whole test program, before anything resolves it;
// compile TempUserLocal.cpp into the test program. The folder goes at exit.
#pragma once

#include <string>

namespace rtr_testing {

// The folder, created on the first call and set as LX_USERLOCAL_ROOT.
const std::string& TempUserLocalRoot();
// <root>/logs/<file name>
std::string SavedStatePath(const char* fileName);

}  // namespace rtr_testing
