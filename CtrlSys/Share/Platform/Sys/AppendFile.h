// A file written only at its end, each append made durable before it returns: one write and one
// fdatasync per call, so a caller that gathers many records into one append pays one disk wait
// for all of them. An append that fails is cut off again, so the file never keeps half of one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lx {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens `path` for appending, creating it when missing, and makes its name durable (the
  // folder is synced). 0, or the errno that stopped it.
  int Open(const std::string& path);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // Writes `data` at the end and waits until it is on the disk. 0, or the errno that stopped
  // it; then the file is cut back to its size before the call (or is on the next call).
  int Append(std::string_view data);

  // The bytes known to be on the disk.
  std::uint64_t Size() const { return m_size; }

 private:
  int m_fd = -1;
  std::uint64_t m_size = 0;
  bool m_cutBack = false;  // a failed append may have left bytes past m_size
};

// Renames `from` to `to` and syncs their folder; 0 or errno.
int RenameSynced(const std::string& from, const std::string& to);

// Removes `path` (a missing file is no error) and syncs its folder; 0 or errno.
int RemoveSynced(const std::string& path);

}  // namespace lx
