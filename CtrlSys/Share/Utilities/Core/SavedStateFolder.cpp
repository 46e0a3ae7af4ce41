/*
 * Finds the path of a saved-state file and, on the way, brings over a file of that name still
 * lying in the logs folder. Both folders are resolved on each call, so the move can take place on
 * any call that finds an old file.
 */
#include "Utilities/Core/SavedStateFolder.h"

#include <filesystem>

#include "Utilities/Core/SystemPath.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSavedStateWindowsForm = "D:\\quorvex\\ardo\\userlocal\\state\\";

// Moves `from` to `to`, across file systems too; false when `to` did not get it.
bool MoveFile(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return true;
  // A rename cannot cross file systems, so the copy takes over. Failure to remove the source
  // afterwards still counts as moved, since the target is complete; the next SavedStatePath call
  // removes the leftover.
  if (!fs::copy_file(from, to, error)) return false;
  fs::remove(from, error);
  return true;
}

}  // namespace

std::string SavedStateFolder() {
  std::string folder;
  ResolveDirectory(kSavedStateWindowsForm, folder, IsPredecessorProduct());
  return folder;
}

std::string SavedStatePath(const std::string& fileName) {
  const std::string folder = SavedStateFolder();
  std::string logs;
  ResolveSystemPath(kLxPathLogs, logs, IsPredecessorProduct());
  if (folder.empty()) return logs.empty() ? std::string() : logs + fileName;
  const fs::path path = folder + fileName;
  if (logs.empty()) return path.string();
  const fs::path old = logs + fileName;
  std::error_code error;
  if (!fs::is_regular_file(old, error)) return path.string();
  if (fs::exists(path, error)) {
    fs::remove(old, error);
    return path.string();
  }
  return MoveFile(old, path) ? path.string() : old.string();
}
