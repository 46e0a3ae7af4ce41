// Where ArdoApp keeps the lock file that lets one instance run per user: the session's runtime
// folder ($XDG_RUNTIME_DIR), else a folder of the user's own that only the user may enter, never
// the shared temporary folder, where any other user could hold the lock first.
#pragma once

#include <string>

namespace lx::ardo {

// The lock file's path, or "" when no private folder can be had.
std::string SingleInstanceLockPath();

}  // namespace lx::ardo
