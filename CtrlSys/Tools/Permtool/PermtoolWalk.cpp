#include "PermtoolWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

using Visit = std::function<int(const WalkEntry&)>;

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  int Get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }
  // The path that reaches exactly this open file.
  std::string Handle() const { return "/proc/self/fd/" + std::to_string(m_fd); }

 private:
  int m_fd;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The sorted names of an open folder but "." and "..", or the errno.
int List(int folder, std::vector<std::string>* names) {
  const int own = ::dup(folder);
  DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
  if (!dir) {
    const int error = errno;
    if (own >= 0) ::close(own);
    return error;
  }
  errno = 0;
  for (const dirent* e = ::readdir(dir); e; e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  std::sort(names->begin(), names->end());
  return error;
}

// What the name of an open folder is, without following a link: S_IFDIR, S_IFLNK, ... or 0.
mode_t KindOf(int folder, const std::string& name) {
  struct stat st {};
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// The entry `name` of `folder`, opened without following a link; a link (also one put there
// since it was listed) is passed over.
int VisitEntry(int folder, const std::string& name, const fs::path& shown, const Visit& visit, int* found) {
  const Fd entry(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!entry || ::fstat(entry.Get(), &st) != 0 || S_ISLNK(st.st_mode)) return 0;
  ++*found;
  return visit({shown.string(), entry.Handle(), S_ISDIR(st.st_mode), 0});
}

int WalkLevel(int folder, const fs::path& shown, const std::string& pattern, bool tree, const Visit& visit, int* found);

// The same pattern in each subdirectory of `folder` (links to folders are not subdirectories).
int WalkSubfolders(int folder, const std::vector<std::string>& names, const fs::path& shown,
                   const std::string& pattern, const Visit& visit, int* found) {
  for (const std::string& name : names) {
    if (KindOf(folder, name) != S_IFDIR) continue;
    const Fd sub(::openat(folder, name.c_str(), kFolderFlags));
    const int error = sub ? 0 : errno;
    if (error == ELOOP || error == ENOTDIR) continue;  // a link put there since it was listed
    const int r = sub ? WalkLevel(sub.Get(), shown / name, pattern, true, visit, found)
                      : visit({(shown / name).string(), "", true, error});
    if (r) return r;
  }
  return 0;
}

// The matches of `pattern` in `folder`, then (tree) the same in each subdirectory.
int WalkLevel(int folder, const fs::path& shown, const std::string& pattern, bool tree, const Visit& visit, int* found) {
  std::vector<std::string> names;
  if (const int error = List(folder, &names)) return visit({shown.string(), "", true, error});
  for (const std::string& name : names) {
    if (!WildcardMatch(pattern, name)) continue;
    if (const int r = VisitEntry(folder, name, shown / name, visit, found)) return r;
  }
  return tree ? WalkSubfolders(folder, names, shown, pattern, visit, found) : 0;
}

}  // namespace

int WalkTarget(const std::string& target, bool tree, const Visit& visit) {
  const fs::path path = fs::absolute(target).lexically_normal();
  const std::string last = path.filename().string();
  const fs::path holder = last.empty() ? path : path.parent_path();
  int found = 0;
  // The target's own folder is the caller's to name: followed as given.
  const Fd folder(::open(holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return errno;
  if (last.find_first_of("*?") != std::string::npos) {
    const int r = WalkLevel(folder.Get(), holder, last, tree, visit, &found);
    return r ? r : (found ? 0 : ENOENT);
  }
  // A name without wildcards: that entry, followed when it is a link.
  const Fd self(last.empty() ? ::open(path.c_str(), O_PATH | O_CLOEXEC) : ::openat(folder.Get(), last.c_str(), O_PATH | O_CLOEXEC));
  struct stat st {};
  if (self && ::fstat(self.Get(), &st) == 0) {
    ++found;
    if (const int r = visit({path.string(), self.Handle(), S_ISDIR(st.st_mode), 0})) return r;
    if (tree && S_ISDIR(st.st_mode)) {
      const Fd inside(::openat(self.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!inside) return visit({path.string(), "", true, errno});
      return WalkLevel(inside.Get(), path, "*", true, visit, &found);
    }
  } else if (!tree) {
    return ENOENT;
  }
  if (!tree) return 0;
  // A file's name with the tree flag: the files of that name in every folder below.
  std::vector<std::string> names;
  if (const int error = List(folder.Get(), &names)) return error;
  const int r = WalkSubfolders(folder.Get(), names, holder, last, visit, &found);
  return r ? r : (found ? 0 : ENOENT);
}

}  // namespace lx::permtool
