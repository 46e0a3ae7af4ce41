// LxMasterCO: the system master. "-RegServer", "-Service" and "-UnregServer" (also with '/', any
// case) register or remove it; --help prints the usage and any other argument is refused; without
// one it runs until stopped (README.md).
#include <filesystem>
#include <string>
#include <vector>

#include "MasterService.h"
#include "Platform/Com/Activation.h"

int main(int argc, char** argv) {
  const lx::ServiceProgram& program = lx::master::MasterProgram();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const std::optional<lx::ServiceSwitch> which = lx::FindServiceSwitch(arguments)) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    return ec ? 1 : lx::ApplyServiceSwitch(program, *which, self);
  }
  if (const std::optional<int> answered = lx::AnswerArgumentsWithoutSwitch(program, arguments)) return *answered;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const int code = lx::master::RunMaster(lx::RunsAsService(program));
  CoUninitialize();
  return code;
}
