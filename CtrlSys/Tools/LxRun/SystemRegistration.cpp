/*
 * Registers in two passes, first the programs by running each with its own registration switch,
 * then the modules by having each register itself. The first failure ends the run, and entries
 * made before it stay in place.
 */
#include "SystemRegistration.h"

#include <filesystem>

#include "ControllerSite.h"
#include "Platform/Com/Activation.h"
#include "Platform/Sys/ChildProcess.h"

namespace lx::run {

const std::vector<std::string>& SystemModules() {
  static const std::vector<std::string> modules = {
#define LX_SYSTEM_MODULE(file) file,
#include "Registration/SystemModules.def"
#undef LX_SYSTEM_MODULE
  };
  return modules;
}

// Works on the text alone, without reading the disk: were LX_BIN_TO_LIB "../lib", "/opt/x/bin"
// would give "/opt/x/lib".
std::string ModuleFolderOf(const std::string& binDir) {
  return (std::filesystem::path(binDir) / LX_BIN_TO_LIB).lexically_normal().string();
}

bool RegisterSystem(const std::string& binDir, const std::string& moduleDir,
                    const std::function<void(const std::string&)>& step, std::string* error) {
  for (const SystemProgram& program : SystemPrograms()) {
    if (!HasRegistration(program)) continue;
    const std::string path = binDir + "/" + program.program;
    // The result is an optional exit code, and an empty one also differs from 0, so no result
    // counts as failure.
    if (RunProgramAndWait(path, {program.registration}) != 0) {
      *error = path + " " + program.registration + " failed";
      return false;
    }
    step(path + " " + program.registration);
  }
  for (const std::string& module : SystemModules()) {
    const std::string path = moduleDir + "/" + module;
    if (FAILED(RegisterPluginLibrary(path))) {
      *error = "cannot register " + path;
      return false;
    }
    step("registered " + path);
  }
  return true;
}

}  // namespace lx::run
