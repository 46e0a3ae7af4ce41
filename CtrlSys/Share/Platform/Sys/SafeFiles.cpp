#include "Platform/Sys/SafeFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

namespace lx {

namespace fs = std::filesystem;

OpenFd& OpenFd::operator=(OpenFd&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

OpenFd::~OpenFd() {
  if (m_fd >= 0) ::close(m_fd);
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

std::string Reason(const fs::path& path, int error) { return path.string() + ": " + std::strerror(error); }

// Whether this process may follow the link `link` of the folder `folder`: only a link that no
// other account could have made or replaced.
bool MayFollow(int folder, const struct stat& link) {
  struct stat holder {};
  if (::fstat(folder, &holder) != 0) return false;
  const uid_t self = ::geteuid();
  const bool ownedBySafeAccount = (link.st_uid == 0 || link.st_uid == self) && (holder.st_uid == 0 || holder.st_uid == self);
  const bool othersCannotReplace = (holder.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (holder.st_mode & S_ISVTX) != 0;
  return ownedBySafeAccount && othersCannotReplace;
}

std::string Refused(const fs::path& path) {
  return path.string() + " is a symbolic link that another account could have made: it is not followed";
}

// The folder `name` of the open folder `folder`; *code the errno when it cannot be opened.
OpenFd OpenSubfolder(int folder, const std::string& name, bool create, const fs::path& shown, std::string* error,
                     int* code) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return OpenFd(fd);
    *code = errno;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (!MayFollow(folder, st)) {
        *code = ELOOP;
        *error = Refused(shown);
        return OpenFd();
      }
      const int followed = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (followed >= 0) return OpenFd(followed);
      *code = errno;
      break;
    }
    if (*code != ENOENT || !create || attempt > 0) break;
    if (::mkdirat(folder, name.c_str(), 0755) != 0 && errno != EEXIST) {
      *code = errno;
      break;
    }
  }
  *error = Reason(shown, *code);
  return OpenFd();
}

OpenFd OpenFolder(const fs::path& path, bool create, std::string* error, int* code) {
  *code = EINVAL;
  if (!path.is_absolute()) {
    *error = path.string() + " is not an absolute path";
    return OpenFd();
  }
  OpenFd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  fs::path reached = "/";
  for (const fs::path& part : path.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    reached /= name;
    if (name == "..") {
      *error = path.string() + " climbs with \"..\"";
      return OpenFd();
    }
    OpenFd next = OpenSubfolder(folder.Get(), name, create, reached, error, code);
    if (!next) return OpenFd();
    folder = std::move(next);
  }
  *code = 0;
  return folder;
}

// The open folder that holds `path`, and the name of `path` in it.
struct Parent {
  OpenFd folder;
  std::string name;
};
Parent OpenParent(const fs::path& path, bool create, std::string* error, int* code) {
  Parent p{OpenFolder(path.parent_path(), create, error, code), path.filename().string()};
  if (p.folder && (p.name.empty() || p.name == "." || p.name == "..")) {
    *code = EINVAL;
    *error = path.string() + " does not name an entry";
    p.folder = OpenFd();
  }
  return p;
}

std::string NotRegular(const fs::path& path) { return path.string() + " is not a regular file: it is left alone"; }
std::string SecondName(const fs::path& path) { return path.string() + " has another name too: it is left alone"; }

// A regular file with one name only: a second name could be anyone's file.
bool PlainFile(int fd, const fs::path& path, std::string* error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = Reason(path, errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = NotRegular(path);
    return false;
  }
  if (st.st_nlink > 1) {
    *error = SecondName(path);
    return false;
  }
  return true;
}

// Opens the file `name` of `folder` with `flags` (O_NOFOLLOW and O_NONBLOCK always: a FIFO
// planted there neither holds the call nor is waited on), refusing a link. An entry of another
// kind that cannot be opened so (a FIFO without a reader, a folder opened for writing, a socket)
// is refused too, with kRefusedCode.
OpenFd OpenFile(int folder, const std::string& name, int flags, mode_t mode, const fs::path& shown, std::string* error,
                int* code) {
  const int fd = ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  *code = fd >= 0 ? 0 : errno;
  if (fd >= 0) return OpenFd(fd);
  struct stat st {};
  if (*code == ELOOP) {
    *error = Refused(shown);
  } else if (*code != ENOENT && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
    // A second name of a file this account may not open is refused as one it may open would be.
    *code = kRefusedCode;
    *error = S_ISREG(st.st_mode) ? SecondName(shown) : NotRegular(shown);
  } else {
    *error = Reason(shown, *code);
  }
  return OpenFd();
}

std::optional<std::string> ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// The names of an open folder but "." and "..", sorted; nothing when it cannot be read.
std::optional<std::vector<std::string>> Names(int folder) {
  const int own = ::dup(folder);
  DIR* dir = own >= 0 ? ::fdopendir(own) : nullptr;
  if (!dir) {
    if (own >= 0) ::close(own);
    return std::nullopt;
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  for (const dirent* e = ::readdir(dir); e; e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// One entry met by a walk: never followed, described by what lstat says of it.
struct TreeEntry {
  int folder;  // the open folder holding it
  const std::string& name;
  const struct stat& st;
  const fs::path& path;
};

enum class WalkOn { Descend, Next, Stop };

struct TreeWalk {
  // Each entry, a folder before what it holds: walk into it (a folder), go on, or end the walk.
  std::function<WalkOn(const TreeEntry&, std::string* error)> visit;
  // A folder walked into, after what it holds; false ends the walk.
  std::function<bool(const TreeEntry&, std::string* error)> leave;
  // When set, what cannot be read or lies too deep is skipped with a line here; else it ends the walk.
  SkipReport skipped;
};

// What the walk does where it cannot go on at `path`: skips it with a line, or ends there.
bool Skip(const TreeWalk& walk, const fs::path& path, const std::string& why, std::string* error) {
  const std::string line = path.string() + ": " + why;
  if (!walk.skipped) {
    *error = line;
    return false;
  }
  walk.skipped(line + ": skipped");
  return true;
}

// Walks the entries of the open folder `folder` (`shown`), `depth` levels below the top.
bool WalkFolder(int folder, const fs::path& shown, int depth, const TreeWalk& walk, std::string* error) {
  const std::optional<std::vector<std::string>> names = Names(folder);
  if (!names) return Skip(walk, shown, std::strerror(errno), error);
  for (const std::string& name : *names) {
    const fs::path path = shown / name;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      if (!Skip(walk, path, std::strerror(errno), error)) return false;
      continue;
    }
    const TreeEntry entry{folder, name, st, path};
    const WalkOn on = walk.visit(entry, error);
    if (on == WalkOn::Stop) return false;
    if (on != WalkOn::Descend || !S_ISDIR(st.st_mode)) continue;
    if (depth + 1 >= kDeepestWalk) {
      if (!Skip(walk, path, "lies deeper than " + std::to_string(kDeepestWalk) + " folders", error)) return false;
      continue;
    }
    const OpenFd inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner) {
      if (!Skip(walk, path, std::strerror(errno), error)) return false;
      continue;
    }
    if (!WalkFolder(inner.Get(), path, depth + 1, walk, error)) return false;
    if (walk.leave && !walk.leave(entry, error)) return false;
  }
  return true;
}

// Copies each entry met into the matching folder of the copy, whose open folders `copies` holds
// (the innermost last).
TreeWalk CopyWalk(std::vector<OpenFd>& copies) {
  TreeWalk walk;
  walk.visit = [&copies](const TreeEntry& e, std::string* error) {
    const int to = copies.back().Get();
    int code = 0;
    if (S_ISLNK(e.st.st_mode)) {
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(e.folder, e.name.c_str(), target.data(), target.size());
      if (n < 0 || ::symlinkat(target.substr(0, static_cast<std::size_t>(n)).c_str(), to, e.name.c_str()) != 0) {
        *error = Reason(e.path, errno);
        return WalkOn::Stop;
      }
      return WalkOn::Next;
    }
    if (S_ISDIR(e.st.st_mode)) {
      OpenFd copy = ::mkdirat(to, e.name.c_str(), 0700) == 0
                        ? OpenFd(::openat(to, e.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
                        : OpenFd();
      if (!copy) {
        *error = Reason(e.path, errno);
        return WalkOn::Stop;
      }
      copies.push_back(std::move(copy));
      return WalkOn::Descend;
    }
    // A file with a second name may be another account's: left out, as other kinds are.
    if (!S_ISREG(e.st.st_mode) || e.st.st_nlink > 1) return WalkOn::Next;
    OpenFd source = OpenFile(e.folder, e.name, O_RDONLY, 0, e.path, error, &code);
    OpenFd copy =
        source ? OpenFile(to, e.name, O_WRONLY | O_CREAT | O_EXCL, e.st.st_mode & 0777, e.path, error, &code) : OpenFd();
    if (!copy) return WalkOn::Stop;
    const std::optional<std::string> text = ReadAll(source.Get());
    if (!text || !WriteAll(copy.Get(), *text)) {
      *error = Reason(e.path, errno ? errno : EIO);
      return WalkOn::Stop;
    }
    return WalkOn::Next;
  };
  walk.leave = [&copies](const TreeEntry& e, std::string* error) {
    const bool ok = ::fchmod(copies.back().Get(), e.st.st_mode & 07777) == 0;
    if (!ok) *error = Reason(e.path, errno);
    copies.pop_back();
    return ok;
  };
  return walk;
}

bool Unlink(const TreeEntry& e, std::string* error) {
  if (::unlinkat(e.folder, e.name.c_str(), S_ISDIR(e.st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) {
    *error = Reason(e.path, errno);
    return false;
  }
  return true;
}

// Removes each entry met, a folder once what it holds is gone.
TreeWalk RemoveWalk() {
  TreeWalk walk;
  walk.visit = [](const TreeEntry& e, std::string* error) {
    if (S_ISDIR(e.st.st_mode)) return WalkOn::Descend;
    return Unlink(e, error) ? WalkOn::Next : WalkOn::Stop;
  };
  walk.leave = Unlink;
  return walk;
}

// A new file of its own beside `name` in `folder`, to be renamed over it; its name in *temp.
OpenFd OpenTemporary(int folder, const std::string& name, mode_t mode, std::string* temp) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    *temp = "." + name.substr(0, 200) + "." + std::to_string(random()) + ".new";
    const int fd = ::openat(folder, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return OpenFd(fd);
  }
  return OpenFd();
}

// `text` as the file `name` of `folder`, renamed over what that name held.
bool ReplaceIn(int folder, const std::string& name, const std::string& text, mode_t mode, const fs::path& shown,
               std::string* error, int* code) {
  std::string temp;
  OpenFd file = OpenTemporary(folder, name, mode, &temp);
  bool ok = file && ::fchmod(file.Get(), mode) == 0 && WriteAll(file.Get(), text) && ::fsync(file.Get()) == 0;
  *code = ok ? 0 : errno;
  file = OpenFd();
  if (ok && ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
    *code = errno;
    ok = false;
  }
  if (!ok) {
    if (!temp.empty()) ::unlinkat(folder, temp.c_str(), 0);
    *error = Reason(shown, *code);
    return false;
  }
  ::fsync(folder);
  return true;
}

}  // namespace

OpenFd OpenFolderSafely(const fs::path& path, bool create, std::string* error) {
  int code = 0;
  return OpenFolder(path, create, error, &code);
}

OpenFd OpenOwnFolderSafely(const fs::path& path, bool create, std::string* error) {
  int code = 0;
  OpenFd folder = OpenFolder(path, create, error, &code);
  if (!folder) {
    if (code == ENOENT && !create) error->clear();
    return OpenFd();
  }
  struct stat st {};
  if (::fstat(folder.Get(), &st) != 0) {
    *error = Reason(path, errno);
    return OpenFd();
  }
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    *error = path.string() + " belongs to uid " + std::to_string(st.st_uid) + " with mode " + mode +
             ": it is not this account's alone, and what it holds is not trusted";
    return OpenFd();
  }
  return folder;
}

bool MakeFolderSafely(const fs::path& path, mode_t mode, const std::optional<FileOwner>& owner, std::string* error,
                      int* failure) {
  int ignored = 0;
  const OpenFd folder = OpenFolder(path, true, error, failure ? failure : &ignored);
  if (!folder) return false;
  // The owner first: a change of owner may clear a set-group-ID bit the mode asks for.
  if ((owner && ::fchown(folder.Get(), owner->uid, owner->gid) != 0) || ::fchmod(folder.Get(), mode) != 0) {
    *error = Reason(path, errno);
    return false;
  }
  return true;
}

bool ChownSafely(const fs::path& path, const FileOwner& owner, std::string* error) {
  int code = 0;
  const Parent p = OpenParent(path, false, error, &code);
  if (!p.folder) return false;
  struct stat st {};
  if (::fstatat(p.folder.Get(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = Reason(path, errno);
    return false;
  }
  if (S_ISLNK(st.st_mode) || (!S_ISDIR(st.st_mode) && st.st_nlink > 1)) {
    *error = path.string() + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " has another name too") +
             ": it is not given to another account";
    return false;
  }
  // Without following: should the entry become a link meanwhile, the link itself changes.
  if (::fchownat(p.folder.Get(), p.name.c_str(), owner.uid, owner.gid, AT_SYMLINK_NOFOLLOW) != 0) {
    *error = Reason(path, errno);
    return false;
  }
  return true;
}

bool WriteFileSafely(const fs::path& path, const std::string& text, WriteMode how, mode_t mode, std::string* error,
                     int* failure) {
  int ignored = 0;
  int& code = failure ? *failure : ignored;
  code = EINVAL;
  const Parent p = OpenParent(path, false, error, &code);
  if (!p.folder) return false;
  if (how == WriteMode::Replace) return ReplaceIn(p.folder.Get(), p.name, text, mode, path, error, &code);
  const int flags = O_WRONLY | O_CREAT | (how == WriteMode::Append ? O_APPEND : O_EXCL);
  const OpenFd file = OpenFile(p.folder.Get(), p.name, flags, mode, path, error, &code);
  if (!file) return false;
  if (!PlainFile(file.Get(), path, error)) {
    code = kRefusedCode;
    return false;
  }
  if (!WriteAll(file.Get(), text)) {
    *error = Reason(path, errno);
    return false;
  }
  return true;
}

namespace {
// The regular file `path` opened for reading, refused as PlainFile says; nothing when it is
// missing (*error empty) or refused (*error says why).
OpenFd OpenPlainFile(const fs::path& path, std::string* error) {
  int code = 0;
  error->clear();
  const Parent p = OpenParent(path, false, error, &code);
  OpenFd file = p.folder ? OpenFile(p.folder.Get(), p.name, O_RDONLY, 0, path, error, &code) : OpenFd();
  if (!file) {
    if (code == ENOENT) error->clear();
    return OpenFd();
  }
  if (!PlainFile(file.Get(), path, error)) return OpenFd();
  return file;
}
}  // namespace

bool ChmodSafely(const fs::path& path, mode_t mode, std::string* error) {
  const OpenFd file = OpenPlainFile(path, error);
  if (!file) return false;
  if (::fchmod(file.Get(), mode) != 0) {
    *error = Reason(path, errno);
    return false;
  }
  return true;
}

std::optional<struct stat> ExamineFileSafely(const fs::path& path, std::string* error) {
  const OpenFd file = OpenPlainFile(path, error);
  struct stat st {};
  if (!file) return std::nullopt;
  if (::fstat(file.Get(), &st) != 0) {
    *error = Reason(path, errno);
    return std::nullopt;
  }
  return st;
}

std::optional<std::string> ReadFileSafely(const fs::path& path, std::string* error) {
  const OpenFd file = OpenPlainFile(path, error);
  if (!file) return std::nullopt;
  std::optional<std::string> text = ReadAll(file.Get());
  if (!text) *error = Reason(path, errno);
  return text;
}

bool CopyTreeSafely(const fs::path& from, const fs::path& to, std::string* error) {
  const OpenFd source = OpenFolderSafely(from, false, error);
  int code = 0;
  const Parent p = source ? OpenParent(to, true, error, &code) : Parent{};
  if (!p.folder) return false;
  if (::mkdirat(p.folder.Get(), p.name.c_str(), 0700) != 0) {
    *error = Reason(to, errno);
    return false;
  }
  std::vector<OpenFd> copies;
  copies.emplace_back(::openat(p.folder.Get(), p.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!copies.back()) {
    *error = Reason(to, errno);
    return false;
  }
  return WalkFolder(source.Get(), from, 0, CopyWalk(copies), error);
}

bool RemoveTreeSafely(const fs::path& path, std::string* error) {
  int code = 0;
  const Parent p = OpenParent(path, false, error, &code);
  if (!p.folder) return code == ENOENT;
  struct stat st {};
  if (::fstatat(p.folder.Get(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    *error = Reason(path, errno);
    return false;
  }
  const TreeEntry top{p.folder.Get(), p.name, st, path};
  if (!S_ISDIR(st.st_mode)) return Unlink(top, error);
  const OpenFd inner(::openat(p.folder.Get(), p.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!inner) {
    *error = Reason(path, errno);
    return false;
  }
  return WalkFolder(inner.Get(), path, 0, RemoveWalk(), error) && Unlink(top, error);
}

bool GiveTreeSafely(const fs::path& path, uid_t from, const FileOwner& owner, const SkipReport& report,
                    std::string* error) {
  int code = 0;
  const OpenFd top = OpenFolder(path, false, error, &code);
  if (!top) return code == ENOENT;
  struct stat st {};
  bool ok = true;
  if (::fstat(top.Get(), &st) != 0 || (st.st_uid == from && ::fchown(top.Get(), owner.uid, owner.gid) != 0)) {
    *error = Reason(path, errno);
    ok = false;
  }
  TreeWalk walk;
  walk.skipped = report;
  walk.visit = [&](const TreeEntry& e, std::string*) {
    const bool folder = S_ISDIR(e.st.st_mode);
    // Without following: a link itself changes hands, never what it names.
    if (e.st.st_uid == from && (folder || e.st.st_nlink == 1) &&
        ::fchownat(e.folder, e.name.c_str(), owner.uid, owner.gid, AT_SYMLINK_NOFOLLOW) != 0 && ok) {
      *error = Reason(e.path, errno);
      ok = false;
    }
    return WalkOn::Descend;
  };
  std::string ignored;  // a walk that skips what it cannot read does not end early
  WalkFolder(top.Get(), path, 0, walk, &ignored);
  return ok;
}

std::vector<std::string> EntriesSafely(const fs::path& path, EntryKind kind, std::string* error) {
  const OpenFd folder = OpenFolderSafely(path, false, error);
  std::vector<std::string> entries;
  const std::optional<std::vector<std::string>> names = folder ? Names(folder.Get()) : std::nullopt;
  if (folder && !names) *error = Reason(path, errno);
  if (!names) return entries;
  const mode_t wanted = kind == EntryKind::Folder ? S_IFDIR : S_IFREG;
  for (const std::string& name : *names) {
    struct stat st {};
    if (::fstatat(folder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == wanted) {
      entries.push_back(name);
    }
  }
  return entries;
}

}  // namespace lx
