#include "Platform/Sys/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace lx {
namespace {

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

void SyncFolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

AtomicWriteResult ReplaceFileContent(const std::string& path, std::string_view content, Durability durability,
                                     FileAccess access) {
  const bool synced = durability == Durability::kSynced;
  const mode_t mode = access == FileAccess::kOwnerOnly ? 0600 : 0644;
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // made 0600
  if (fd < 0) return AtomicWriteResult::kCannotCreate;
  bool ok = WriteAll(fd, content) && ::fchmod(fd, mode) == 0 && (!synced || ::fsync(fd) == 0);
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int error = errno;  // kept for the caller's report
    ::unlink(temp.c_str());
    errno = error;
    return AtomicWriteResult::kWriteFailed;
  }
  if (synced) SyncFolderOf(path);
  return AtomicWriteResult::kWritten;
}

}  // namespace lx
