#include "Frame/StoreFile.h"

#include <filesystem>
#include <system_error>

#include "Platform/Sys/SafeFiles.h"

namespace lx::snmp {

namespace {

namespace fs = std::filesystem;

// The safe-file calls walk an absolute path from "/", one folder at a time.
fs::path Absolute(const std::string& path) {
  std::error_code error;
  return fs::absolute(path, error).lexically_normal();
}

const char* KindOf(fs::file_type type) {
  switch (type) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::symlink: return "a symbolic link";
    case fs::file_type::directory: return "a folder";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    default: return "an entry of another kind";
  }
}

}  // namespace

std::optional<std::string> ReadStoreFile(const std::string& path, std::string& error) {
  return ReadFileSafely(Absolute(path), &error);
}

bool ReplaceStoreFile(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
  return WriteFileSafely(Absolute(path), text, WriteMode::Replace, mode, &error);
}

bool RemoveOtherKind(const std::string& path, std::string& removed, std::string& error) {
  removed.clear();
  std::error_code code;
  const fs::file_type type = fs::symlink_status(path, code).type();
  if (type == fs::file_type::not_found || type == fs::file_type::regular) return true;
  if (code) {
    error = path + ": " + code.message();
    return false;
  }
  const std::string kind = KindOf(type);
  const bool gone = fs::remove(path, code);
  if (code) {
    error = path + " is " + kind + ", not the agent's file, and cannot be removed (" + code.message() +
            "): move it away";
    return false;
  }
  if (gone) removed = path + " was " + kind + ", not the agent's file: it is removed and the file made anew";
  return true;
}

}  // namespace lx::snmp
