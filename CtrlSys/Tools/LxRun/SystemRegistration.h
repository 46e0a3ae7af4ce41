// The registration of the system on a host: each system program's registration switch (the
// generated Registration/SystemPrograms.def, from the programs' lx_system_program) and the
// self-registration of each plug-in and in-process object the build installs (the generated
// Registration/SystemModules.def), with the bus and the registry in use.
// Run again, it writes the same entries over the ones there, so it may run after every install.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lx::run {

// The file names of the plug-ins and in-process objects, as installed in the module folder.
const std::vector<std::string>& SystemModules();

// The module folder of a program folder: where the build puts the modules beside its programs,
// and the install beside its programs.
std::string ModuleFolderOf(const std::string& binDir);

// Registers the programs of `binDir` and the modules of `moduleDir`, telling `step` each one
// done. False, with what failed in *error, at the first that fails.
bool RegisterSystem(const std::string& binDir, const std::string& moduleDir,
                    const std::function<void(const std::string&)>& step, std::string* error);

}  // namespace lx::run
