#include "PermtoolWalk.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace lx::permtool {

namespace fs = std::filesystem;

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  std::size_t p = 0, n = 0, star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

using Visit = std::function<int(const std::string&, bool, int)>;

int ErrnoOf(const std::error_code& ec) { return ec.value() ? ec.value() : EIO; }

// The sorted entries of a folder, or the errno.
int List(const fs::path& folder, std::vector<fs::directory_entry>* entries) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return ErrnoOf(ec);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return ErrnoOf(ec);
    entries->push_back(*it);
  }
  std::sort(entries->begin(), entries->end());
  return 0;
}

bool IsDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec) && !fs::is_symlink(path, ec);
}

// The matches of `pattern` in `folder`, then (tree) the same in each subdirectory. *found
// counts the matches.
int WalkLevel(const fs::path& folder, const std::string& pattern, bool tree, const Visit& visit, int* found) {
  std::vector<fs::directory_entry> entries;
  if (const int error = List(folder, &entries)) return visit(folder.string(), true, error);
  for (const auto& e : entries) {
    if (!WildcardMatch(pattern, e.path().filename().string())) continue;
    ++*found;
    if (const int r = visit(e.path().string(), IsDirectory(e.path()), 0)) return r;
  }
  if (!tree) return 0;
  for (const auto& e : entries) {
    if (!IsDirectory(e.path())) continue;
    if (const int r = WalkLevel(e.path(), pattern, tree, visit, found)) return r;
  }
  return 0;
}

}  // namespace

int WalkTarget(const std::string& target, bool tree, const Visit& visit) {
  const fs::path path = fs::absolute(target).lexically_normal();
  const std::string last = path.filename().string();
  int found = 0;
  if (last.find_first_of("*?") == std::string::npos) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return ENOENT;
    const bool isDirectory = IsDirectory(path);
    if (const int r = visit(path.string(), isDirectory, 0)) return r;
    return tree && isDirectory ? WalkLevel(path, "*", true, visit, &found) : 0;
  }
  const int r = WalkLevel(path.parent_path(), last, tree, visit, &found);
  return r ? r : (found ? 0 : ENOENT);
}

}  // namespace lx::permtool
