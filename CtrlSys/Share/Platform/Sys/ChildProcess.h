// Running a program by its full path with arguments, never through a shell, and waiting for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lx {

// Starts `programPath` (an absolute path; nothing is looked up in the search path) with
// `arguments` and the environment of this process, and waits for it to end. Its exit code, or
// 128 + the signal that ended it; nullopt when it could not be started.
std::optional<int> RunProgramAndWait(const std::string& programPath, const std::vector<std::string>& arguments);

}  // namespace lx
