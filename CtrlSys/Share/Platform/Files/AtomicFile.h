// Replacing a file so that a crash at any moment leaves either its old or its new contents.
#pragma once

#include <string>

namespace lx {

// Writes `contents` to a temporary file beside `path`, flushes it to the disk, renames it over
// `path` and flushes the folder. False (the old file untouched, no temporary file left) when any
// step fails; `error` (may be null) then receives the reason.
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error = nullptr);

}  // namespace lx
