// The files a Permtool target names: one path, or the entries of its folder that its last part
// ("*" and "?" as wildcards) matches; with the tree flag, the same below every subdirectory (a
// directory named by the target without wildcards: itself and everything below it). Symbolic
// links met in the walk are left alone, as setfacl -R leaves them; only a target named without
// wildcards is followed when it is a link.
#pragma once

#include <functional>
#include <string>

namespace lx::permtool {

// True when `name` matches `pattern` ("*" any run, "?" one character, case-sensitive).
bool WildcardMatch(const std::string& pattern, const std::string& name);

// One entry of a walk.
struct WalkEntry {
  std::string path;    // as shown
  std::string handle;  // the path to change it by: the entry the walk opened, whatever is renamed meanwhile
  bool isDirectory = false;
  int error = 0;       // a folder that could not be listed or opened: its errno
};

// Calls `visit` for each entry in order until it returns non-zero, which is returned; ENOENT
// when nothing matches, an errno when the target's folder cannot be opened (a subfolder that
// cannot be listed is visited with its errno).
int WalkTarget(const std::string& target, bool tree, const std::function<int(const WalkEntry&)>& visit);

}  // namespace lx::permtool
