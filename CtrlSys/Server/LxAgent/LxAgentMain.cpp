// LxAgent: the host agent. "-RegServer", "-Service" and "-UnregServer" (also with '/', any case)
// register or remove it; --help prints the usage and any other argument is refused; without one it
// runs (README.md).
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Com/Activation.h"
#include "Server/LxAgent/AgentService.h"
#include "Server/LxAgent/ServiceModule.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const std::optional<lx::agent::Switch> which = lx::agent::FindSwitch(arguments)) {
    std::error_code ec;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    return ec ? 1 : lx::agent::ApplySwitch(*which, self);
  }
  if (const std::optional<int> answered = lx::agent::AnswerArgumentsWithoutSwitch(arguments)) return *answered;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const int code = lx::agent::RunAgent(lx::agent::RunsAsService());
  CoUninitialize();
  return code;
}
