#include "Platform/Sys/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Platform/Sys/AtomicFile.h"

namespace lx {

AppendFile::~AppendFile() { Close(); }

int AppendFile::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  m_fd = fd;
  m_size = static_cast<std::uint64_t>(info.st_size);
  m_cutBack = false;
  SyncFolderOf(path);
  return 0;
}

void AppendFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_size = 0;
  m_cutBack = false;
}

int AppendFile::Append(std::string_view data) {
  if (m_fd < 0) return EBADF;
  if (m_cutBack) {
    if (::ftruncate(m_fd, static_cast<off_t>(m_size)) != 0) return errno;
    m_cutBack = false;
  }
  std::string_view rest = data;
  int error = 0;
  while (!rest.empty() && error == 0) {
    const ssize_t n = ::write(m_fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    else rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (error == 0 && ::fdatasync(m_fd) != 0) error = errno;
  if (error != 0) {
    m_cutBack = ::ftruncate(m_fd, static_cast<off_t>(m_size)) != 0;
    return error;
  }
  m_size += data.size();
  return 0;
}

int RenameSynced(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  SyncFolderOf(to);
  return 0;
}

int RemoveSynced(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  SyncFolderOf(path);
  return 0;
}

}  // namespace lx
