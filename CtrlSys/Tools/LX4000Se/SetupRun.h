// One run of the setup program: the selected steps in order (all of the installation when none
// is selected), then the verification verdict and the result report; and the registry commands.
#pragma once

#include "CommandLine.h"

namespace lx::setup {

// The exit code: 0 when every step ran and verified, 1 otherwise.
int RunInstallation(const CommandLine& line);
// The back-up folder's name for the installed version (a registry text, so anything but letters,
// digits, "." and "-" becomes "_": it never leaves the back-up folder) and the time.
std::string BackupFolderName(const std::string& installedVersion, long long seconds);

// /show and /set, /setdword: 0, or 1 after a failure line.
int RunValueCommand(const CommandLine& line);

}  // namespace lx::setup
