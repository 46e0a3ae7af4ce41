// Where the controller keeps what it reads back after a restart (the saved crosspoints and the
// lock and protect states): a folder of its own, "<user-local root>/state/" (Windows form
// "D:\quorvex\ardo\userlocal\state\"), apart from the logs folder whose files clients may fetch.
#pragma once

#include <string>

// The folder (created when missing), resolved afresh on each call as GetSystemPath resolves the
// user-local tree; "" when it cannot be created.
std::string SavedStateFolder();

// The path of the saved-state file `fileName` (a plain file name). Earlier versions kept these
// files in the logs folder: a file of that name found there is moved into the saved-state
// folder when that has none yet, and removed when it has one (the saved-state folder's is the
// newer). Where the move fails, the old path is answered so that nothing saved is lost; "" when
// neither folder can be had.
std::string SavedStatePath(const std::string& fileName);
