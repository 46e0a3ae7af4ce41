// What tells one version of a file from another without reading it: its size, modification
// time and inode (a file replaced by a rename has another inode though size and time agree).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lx {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

// Nothing for a file that cannot be looked at (missing, no right).
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace lx
