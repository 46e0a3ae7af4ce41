// The files a Permtool target names: one path, or the entries of its folder that its last part
// ("*" and "?" as wildcards) matches; with the tree flag, the same below every subdirectory
// (a directory named by the target without wildcards: itself and everything below it).
#pragma once

#include <functional>
#include <string>

namespace lx::permtool {

// True when `name` matches `pattern` ("*" any run, "?" one character, case-sensitive).
bool WildcardMatch(const std::string& pattern, const std::string& name);

// Calls `visit` (path, isDirectory) for each entry in order until it returns non-zero, which is
// returned; ENOENT when nothing matches, an errno when a folder cannot be listed (`visit` then
// gets the folder with that errno when `continueOnDenied` and the errno is EACCES).
int WalkTarget(const std::string& target, bool tree,
               const std::function<int(const std::string& path, bool isDirectory, int error)>& visit);

}  // namespace lx::permtool
