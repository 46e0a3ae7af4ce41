// Points the user-local tree (and so the saved-state folder and the logs directory of the
// routers' logs) at a fresh temporary folder for the whole test program, before anything resolves it;
// compile TempUserLocal.cpp into the test program. The folder goes at exit.
#pragma once

#include <string>

namespace rtr_testing {

// The folder, created on the first call and set as LX_USERLOCAL_ROOT.
const std::string& TempUserLocalRoot();
// <root>/state/<file name>: where the saved states are kept
std::string SavedStatePath(const char* fileName);

}  // namespace rtr_testing
