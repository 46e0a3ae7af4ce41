// Files that a program run as root makes and changes in folders another account may write (the
// services account's user-local tree, the catalogs' folder, the folders the services write). A
// path is opened one component at a time from "/", each folder held open while the next is
// looked up, so a link or a renamed folder planted meanwhile cannot send root elsewhere. A
// symbolic link is followed only where no other account could have made it: a link of root's
// in a folder only root may change (an administrator's /opt on another disk, say). Any other
// link, and a file with more than one name, is refused with the reason. Trees are walked by one
// walker that never follows a link, goes no deeper than a bound, and reports what it skips.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lx {

// An open descriptor, closed with the object.
class OpenFd {
 public:
  OpenFd() = default;
  explicit OpenFd(int fd) : m_fd(fd) {}
  OpenFd(OpenFd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  OpenFd& operator=(OpenFd&& other) noexcept;
  OpenFd(const OpenFd&) = delete;
  OpenFd& operator=(const OpenFd&) = delete;
  ~OpenFd();
  int Get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

// All of `text` written to the open descriptor `fd`; false when a write fails.
bool WriteAll(int fd, const std::string& text);

struct FileOwner {
  uid_t uid;
  gid_t gid;
};

// The folder `path` (absolute) opened; with `create` the missing folders are made (0755, root's
// or this account's). Nothing, with the reason in *error, when it cannot be.
OpenFd OpenFolderSafely(const std::filesystem::path& path, bool create, std::string* error);

// The folder `path` (absolute) opened, made when missing with `create` (mode 0755), only when it
// is this process's account's and no other account may write in it: what it holds is then this
// account's alone to have made. Nothing, with the reason in *error (empty when it is missing and
// not made), when it is not, or cannot be opened.
OpenFd OpenOwnFolderSafely(const std::filesystem::path& path, bool create, std::string* error);

// The errno a refusal reports (where a call takes `code`): a link another account could have
// made, a file with a second name, or one that is not a regular file.
inline constexpr int kRefusedCode = ELOOP;

// The folder made when missing, given `mode`, and `owner` when one is given. *code (when given)
// the errno of a failure, kRefusedCode for a link refused on the way.
bool MakeFolderSafely(const std::filesystem::path& path, mode_t mode, const std::optional<FileOwner>& owner,
                      std::string* error, int* code = nullptr);

// `path` (a file or folder, never a link) given to `owner`.
bool ChownSafely(const std::filesystem::path& path, const FileOwner& owner, std::string* error);

// The regular file `path` (never a link, nor a file with a second name) given `mode`.
bool ChmodSafely(const std::filesystem::path& path, mode_t mode, std::string* error);

// Writes `text` to the regular file `path`:
// - Replace: into a new file beside it (mode `mode`), flushed to the disk and renamed over it,
//   so that a reader finds the old content or the new, never half, and nothing is written
//   through a link or a second name planted there (the name alone is replaced);
// - Append: at the end of the file (made with `mode` when missing);
// - New: only into a file this call makes.
// *code (when given) the errno of a failure: ENOENT when its folder is missing, kRefusedCode for
// a link, a second name or another kind of file refused.
enum class WriteMode { Replace, Append, New };
bool WriteFileSafely(const std::filesystem::path& path, const std::string& text, WriteMode how, mode_t mode,
                     std::string* error, int* code = nullptr);

// The text of the regular file `path`; nothing when it is missing or refused (*error says which:
// empty when it is missing).
std::optional<std::string> ReadFileSafely(const std::filesystem::path& path, std::string* error);

// What the regular file `path` is (its fstat), found without reading it, following a link or
// waiting on a FIFO; nothing when it is missing (*error empty) or refused as ReadFileSafely
// refuses it (*error says why).
std::optional<struct stat> ExamineFileSafely(const std::filesystem::path& path, std::string* error);

// Copies the folder `from` into the new folder `to` (mode 0700): files and folders as such,
// links as links (never what they name); other kinds, and files with a second name, are left out.
bool CopyTreeSafely(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error);

// Removes the folder `path` and everything in it; links are removed, never followed.
bool RemoveTreeSafely(const std::filesystem::path& path, std::string* error);

// The names in the folder `path` of the entries of one kind (never links), sorted; none when it
// cannot be read (the reason in *error).
enum class EntryKind { Folder, RegularFile };
std::vector<std::string> EntriesSafely(const std::filesystem::path& path, EntryKind kind, std::string* error);

// What a walk of a tree says of a path it does not go into or cannot read, and why.
using SkipReport = std::function<void(const std::string& line)>;

// The folder `path` and every entry below it that `from` owns given to `owner`: a link itself
// (never what it names), a file only when it has one name. What cannot be read or lies deeper
// than the walk goes is skipped, a line to `report` each, and the rest done. A missing folder
// has nothing to give. False, *error naming the first entry that could not be given, when one
// could not.
bool GiveTreeSafely(const std::filesystem::path& path, uid_t from, const FileOwner& owner, const SkipReport& report,
                    std::string* error);

// How deep a walk goes: the entries of a folder this many levels below its top are not walked.
inline constexpr int kDeepestWalk = 64;

}  // namespace lx
