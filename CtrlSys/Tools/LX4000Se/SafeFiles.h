// Files that the setup program, run as root, makes and changes in folders another account may
// write (the services account's user-local tree, the catalogs' folder). A path is opened one
// component at a time from "/", each folder held open while the next is looked up, so a link or
// a renamed folder planted meanwhile cannot send root elsewhere. A symbolic link is followed only
// where no other account could have made it: a link of root's in a folder only root may change
// (an administrator's /opt on another disk, say). Any other link, and a file with more than one
// name, is refused with the reason.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lx::setup {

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

struct Owner {
  uid_t uid;
  gid_t gid;
};

// The folder `path` (absolute) opened; with `create` the missing folders are made (0755, root's
// or this account's). Nothing, with the reason in *error, when it cannot be.
OpenFd OpenFolderSafely(const std::filesystem::path& path, bool create, std::string* error);

// The folder made when missing, given `mode`, and `owner` when one is given.
bool MakeFolderSafely(const std::filesystem::path& path, mode_t mode, const std::optional<Owner>& owner,
                      std::string* error);

// `path` (a file or folder, never a link) given to `owner`.
bool ChownSafely(const std::filesystem::path& path, const Owner& owner, std::string* error);

// Writes `text` to the regular file `path` (made with `mode` when missing): replacing what it
// held, appended, or only into a file this call makes (New). *code (when given) the errno of a failure: ENOENT when its folder is missing.
enum class WriteMode { Replace, Append, New };
bool WriteFileSafely(const std::filesystem::path& path, const std::string& text, WriteMode how, mode_t mode,
                     std::string* error, int* code = nullptr);

// The text of the regular file `path`; nothing when it is missing or refused (*error says which:
// empty when it is missing).
std::optional<std::string> ReadFileSafely(const std::filesystem::path& path, std::string* error);

// Copies the folder `from` into the new folder `to` (mode 0700): files and folders as such,
// links as links (never what they name); other kinds are left out.
bool CopyTreeSafely(const std::filesystem::path& from, const std::filesystem::path& to, std::string* error);

// Removes the folder `path` and everything in it; links are removed, never followed.
bool RemoveTreeSafely(const std::filesystem::path& path, std::string* error);

// The names in the folder `path` of the entries of one kind (never links), sorted; none when it
// cannot be read (the reason in *error).
enum class EntryKind { Folder, RegularFile };
std::vector<std::string> EntriesSafely(const std::filesystem::path& path, EntryKind kind, std::string* error);

}  // namespace lx::setup
