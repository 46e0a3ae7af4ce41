// Unpacks one configuration archive (any format libarchive reads, zip in practice) into a folder.
// Every entry must be a plain file or folder whose path stays inside that folder: an absolute
// path, a ".." part or a link of any kind makes the whole archive refused.
#pragma once

#include <cstdint>
#include <string>

namespace lx::agent {

struct UnpackResult {
  bool ok = false;
  std::string error;  // why the archive was refused
};

// `destination` must exist and be empty; on failure what was written there is the caller's to
// discard. An archive whose files hold more than `maxBytes` in all is refused as soon as the
// unpacked bytes pass it (a small archive may unpack into a huge one).
UnpackResult UnpackArchive(const std::string& archivePath, const std::string& destination, std::uintmax_t maxBytes);

}  // namespace lx::agent
