// Replacing a file's content so that a crash leaves either the old content or the new one, never
// a file cut short: written to a temporary file beside it, flushed to the disk, renamed over it.
#pragma once

#include <string>
#include <string_view>

namespace lx {

// What stopped a replacement.
enum class AtomicWriteResult {
  kWritten,
  kCannotCreate,  // the temporary file could not be made (folder missing, no right)
  kWriteFailed,   // writing, flushing or renaming failed; the old file is untouched
};

// Whether a replacement also waits for the disk. A file rewritten many times a second whose
// content matters only while the system runs needs the atomic rename alone.
enum class Durability { kSynced, kVolatile };

// Who may read the new file: everyone, or its owner alone (a file holding keys or secrets). The
// file has that mode from its creation on, never a wider one for a moment.
enum class FileAccess { kEveryone, kOwnerOnly };

// Replaces `path` by `content`. A failure leaves no temporary file behind and errno telling why.
AtomicWriteResult ReplaceFileContent(const std::string& path, std::string_view content,
                                     Durability durability = Durability::kSynced,
                                     FileAccess access = FileAccess::kEveryone);

// Makes a change to the folder of `path` durable (a file created, renamed or removed there).
void SyncFolderOf(const std::string& path);

}  // namespace lx
