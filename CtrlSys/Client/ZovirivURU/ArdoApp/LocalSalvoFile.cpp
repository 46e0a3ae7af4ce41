/*
 * Joins folder, name and extension into a path, returned only if the name and the resulting
 * location both pass.
 */
#include "LocalSalvoFile.h"

#include <filesystem>

#include "ArdoLog.h"

namespace lx::ardo {

namespace {

bool PlainFileName(const std::string& name) {
  // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

std::optional<std::string> LocalSalvoFilePath(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  const std::string path = folder + name + kLocalSalvoExtension;
  // Without the final '/', "/salvos" and "night" would join to "/salvosnight.svo"; with it, the
  // file's parent is "/salvos", equal to the folder's.
  const bool inFolder = PlainFileName(name) && !folder.empty() && folder.back() == '/' &&
                        fs::path(path).lexically_normal().parent_path() == fs::path(folder).lexically_normal().parent_path();
  if (!inFolder) {
    Log(llmLxWarnings, "The local salvo \"" + name + "\" has no file: its name leads out of the salvo folder " + folder + ".");
    return std::nullopt;
  }
  return path;
}

}  // namespace lx::ardo
