#include "Server/LxAgent/MachineProcesses.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "Platform/Sys/Processes.h"

namespace lx::agent {

namespace {

constexpr std::array<std::string_view, 10> kSystemImagePrefixes = {"LXLO", "LXCO", "LXMA", "LXDB", "LXDI",
                                                                   "LXCP", "LXEX", "LXRT", "LXPR", "LXTI"};

class ProcMachineProcesses final : public IMachineProcesses {
 public:
  std::optional<std::vector<std::int32_t>> ListProcessIds() override { return lx::ListProcessIds(); }
  std::optional<std::string> ProgramPath(std::int32_t pid) override { return lx::ProcessProgramPath(pid); }
  bool OfThisInstall(std::int32_t pid) override { return lx::ProcessOfThisInstall(pid); }
  bool Kill(std::int32_t pid) override { return lx::KillProcessById(pid); }
  lx::ServiceControlResult ShutDown(lx::HostShutdown how) override { return lx::ShutDownHost(how); }
};

std::string ResolvedFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, ec);
  if (ec) resolved = folder;
  return resolved.lexically_normal().string();
}

}  // namespace

std::unique_ptr<IMachineProcesses> MakeMachineProcesses() { return std::make_unique<ProcMachineProcesses>(); }

std::string ImageNameOf(const std::string& programPath) {
  return std::filesystem::path(programPath).filename().string();
}

bool HasSystemImagePrefix(const std::string& imageName) {
  if (imageName.size() < 4) return false;
  std::string prefix = imageName.substr(0, 4);
  for (char& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return std::find(kSystemImagePrefixes.begin(), kSystemImagePrefixes.end(), prefix) != kSystemImagePrefixes.end();
}

SystemPrograms::SystemPrograms(const std::string& programFolder) : m_folder(ResolvedFolder(programFolder)) {
  while (m_folder.size() > 1 && m_folder.back() == '/') m_folder.pop_back();
}

bool SystemPrograms::IsSystemProgram(const std::string& programPath) const {
  const std::filesystem::path path(programPath);
  return !m_folder.empty() && path.is_absolute() && path.parent_path().lexically_normal().string() == m_folder &&
         HasSystemImagePrefix(path.filename().string());
}

}  // namespace lx::agent
