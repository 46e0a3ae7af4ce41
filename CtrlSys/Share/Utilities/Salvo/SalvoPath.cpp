/*
 * Turns a stored Windows-form path into a Linux path and returns it only when, with symbolic links
 * resolved on both sides, it lies below the salvo folder. Translation comes first, then link
 * resolution, then the containment check; a failure at any step gives nullopt.
 */
#include "Utilities/Salvo/SalvoPath.h"

#include <filesystem>
#include <system_error>

#include "Platform/Paths/InstallPaths.h"
#include "Utilities/Core/SystemPath.h"

namespace lx::salvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStoredPathDrive = "C:\\";

// Symbolic links resolved as far as the path exists.
std::optional<fs::path> RealPath(const std::string& path) {
  std::error_code ec;
  // Unlike canonical(), this accepts a path whose last parts do not exist.
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  return real;
}

bool IsInside(const fs::path& path, const fs::path& folder) {
  // Compares components, not characters: seen from /a/live, /a/live/x gives "x", /a/edit/x gives
  // "../edit/x" and the folder itself gives "."; only the first passes.
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

std::string SystemSalvoFolder() {
  return ToLinuxPath(GetSystemPathWindowsForm(kLxPathUserSysLive)).value_or(std::string());
}

std::optional<std::string> ResolveSystemSalvoPath(std::string_view storedPath) {
  if (storedPath.empty()) return std::nullopt;
  const std::optional<std::string> path = ToLinuxPath(std::string(kStoredPathDrive) + std::string(storedPath));
  const std::string folder = SystemSalvoFolder();
  if (!path || folder.empty()) return std::nullopt;
  const std::optional<fs::path> realPath = RealPath(*path);
  const std::optional<fs::path> realFolder = RealPath(folder);
  if (!realPath || !realFolder || !IsInside(*realPath, *realFolder)) return std::nullopt;
  return realPath->string();
}

}  // namespace lx::salvo
