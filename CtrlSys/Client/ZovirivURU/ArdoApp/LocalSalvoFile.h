// The file of a local salvo button: the local salvo folder followed by the configured salvo name
// and ".svo". The name comes from the client configuration file, which anyone who edits that file
// controls, and Clear Salvo deletes the file and Save Salvo replaces it: so a name is used only
// when it is a plain file name (no folder separator, not "." or "..", no NUL) and the file lies
// directly in the folder.
#pragma once

#include <optional>
#include <string>

namespace lx::ardo {

inline constexpr const char* kLocalSalvoExtension = ".svo";

// The path of the salvo `name` in `folder` (which ends in a separator), or nothing when the
// name would lead anywhere else.
std::optional<std::string> LocalSalvoFilePath(const std::string& folder, const std::string& name);

}  // namespace lx::ardo
