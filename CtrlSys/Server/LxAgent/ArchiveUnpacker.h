// Unpacks one configuration archive (any format libarchive reads, zip in practice) into a folder.
// Every entry must be a plain file or folder whose path stays inside that folder: an absolute
// path, a ".." part or a link of any kind makes the whole archive refused.
#pragma once

#include <string>

namespace lx::agent {

struct UnpackResult {
  bool ok = false;
  std::string error;  // why the archive was refused
};

// `destination` must exist and be empty; on failure what was written there is the caller's to
// discard.
UnpackResult UnpackArchive(const std::string& archivePath, const std::string& destination);

}  // namespace lx::agent
