#include "Platform/Sys/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include "Platform/Sys/AtomicFile.h"

namespace lx {
namespace {

constexpr std::uint64_t kBlock = 4096;

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t unit) { return (value + unit - 1) / unit * unit; }

int WriteAt(int fd, const char* data, std::size_t size, std::uint64_t at) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return 0;
}

int SyncData(int fd) { return ::fdatasync(fd) == 0 ? 0 : errno; }

}  // namespace

AppendFile::AppendFile(std::uint64_t chunk) : m_chunk(RoundUp(std::max<std::uint64_t>(chunk, 1), kBlock)) {}

AppendFile::~AppendFile() { Close(); }

int AppendFile::Open(const std::string& path, std::uint64_t dataEnd) {
  Close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  struct stat info {};
  int error = ::fstat(fd, &info) == 0 ? 0 : errno;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t end = std::min(dataEnd, size);
  // Cut off durably: bytes of an unfinished append left past a later append would read as records.
  if (error == 0 && end < size) error = ::ftruncate(fd, static_cast<off_t>(end)) == 0 ? SyncData(fd) : errno;
  if (error != 0) {
    ::close(fd);
    return error;
  }
  m_fd = fd;
  m_size = m_reserved = m_failedEnd = end;
  SyncFolderOf(path);
  return 0;
}

void AppendFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_size = m_reserved = m_failedEnd = 0;
}

int AppendFile::WriteZeros(std::uint64_t from, std::uint64_t to) {
  static const std::array<char, 64 * 1024> kZeros{};
  for (std::uint64_t at = from; at < to;) {
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(to - at, kZeros.size()));
    if (const int error = WriteAt(m_fd, kZeros.data(), size, at)) return error;
    at += size;
  }
  return 0;
}

int AppendFile::Reserve(std::uint64_t end) {
  if (end <= m_reserved) return 0;
  const std::uint64_t ahead = RoundUp(end, m_chunk);
  int error = WriteZeros(m_reserved, ahead);
  if (error == 0) error = SyncData(m_fd);
  if (error == 0) {
    m_reserved = ahead;
    return 0;
  }
  // No room for a chunk (a full disk, a size limit): what this append needs may still fit.
  if (WriteZeros(m_reserved, end) != 0 || SyncData(m_fd) != 0) return error;
  m_reserved = end;
  return 0;
}

int AppendFile::Append(std::string_view data) {
  if (m_fd < 0) return EBADF;
  if (m_failedEnd > m_size) {
    if (const int error = WriteZeros(m_size, m_failedEnd)) return error;
    m_failedEnd = m_size;
  }
  const std::uint64_t end = m_size + data.size();
  if (const int error = Reserve(end)) return error;
  int error = WriteAt(m_fd, data.data(), data.size(), m_size);
  if (error == 0) error = SyncData(m_fd);
  if (error != 0) {
    m_failedEnd = end;
    if (WriteZeros(m_size, m_failedEnd) == 0) m_failedEnd = m_size;
    return error;
  }
  m_size = m_failedEnd = end;
  return 0;
}

int AppendFile::WriteAhead() {
  if (m_fd < 0) return EBADF;
  if (m_reserved - m_size >= m_chunk / 2) return 0;
  return Reserve(m_size + m_chunk);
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
