/*
 * Yields only a path and neither creates nor locks the file itself; the fallback folder is created
 * on the way, and any failed step there ends in an empty string.
 */
#include "SingleInstance.h"

#include <cstdlib>
#include <filesystem>

#include "Platform/Sys/UserAccount.h"

namespace lx::ardo {

namespace {

constexpr const char* kLockFileName = "SingleInstanceObject";

}  // namespace

std::string SingleInstanceLockPath() {
  namespace fs = std::filesystem;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return (fs::path(runtime) / kLockFileName).string();
  const std::string data = GetUserAppDataDirectory();
  if (data.empty()) return {};
  const fs::path folder = fs::path(data) / "quorvex" / "ardo" / "run";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return {};
  // An existing folder keeps its old mode through create_directories, so the mode is set on every
  // call and then read back to confirm it.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error || fs::status(folder, error).permissions() != fs::perms::owner_all) return {};
  return (folder / kLockFileName).string();
}

}  // namespace lx::ardo
