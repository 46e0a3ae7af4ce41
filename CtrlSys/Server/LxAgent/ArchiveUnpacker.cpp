#include "Server/LxAgent/ArchiveUnpacker.h"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace lx::agent {

namespace {

namespace fs = std::filesystem;

using ArchivePtr = std::unique_ptr<archive, decltype(&archive_read_free)>;

// The entry's path below the destination, or empty when it would leave it.
fs::path ConfinedPath(const char* name) {
  if (name == nullptr || *name == '\0') return {};
  const fs::path path(name);
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return {};
  fs::path confined;
  for (const fs::path& part : path) {
    if (part == "..") return {};
    if (part == "." || part.empty()) continue;
    confined /= part;
  }
  return confined;
}

UnpackResult Refused(std::string why) { return {false, std::move(why)}; }

UnpackResult TooBig(std::uintmax_t maxBytes) {
  return Refused("its files hold more than " + std::to_string(maxBytes) + " bytes");
}

enum class Copied { kDone, kFailed, kTooBig };

// Writes the entry's data; `budget` is what the archive may still unpack, less what this wrote.
Copied CopyData(archive* reader, const fs::path& target, std::uintmax_t& budget) {
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return Copied::kFailed;
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  for (int r; (r = archive_read_data_block(reader, &block, &size, &offset)) != ARCHIVE_EOF;) {
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Copied::kFailed;
    if (size > budget) return Copied::kTooBig;
    budget -= size;
    out.seekp(offset);
    out.write(static_cast<const char*>(block), static_cast<std::streamsize>(size));
    if (!out) return Copied::kFailed;
  }
  return out.flush() ? Copied::kDone : Copied::kFailed;
}

}  // namespace

UnpackResult UnpackArchive(const std::string& archivePath, const std::string& destination, std::uintmax_t maxBytes) {
  std::uintmax_t budget = maxBytes;
  ArchivePtr reader(archive_read_new(), &archive_read_free);
  if (!reader) return Refused("out of memory");
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  if (archive_read_open_filename(reader.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return Refused(archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "unreadable archive");
  }
  std::size_t files = 0;
  archive_entry* entry = nullptr;
  for (int r; (r = archive_read_next_header(reader.get(), &entry)) != ARCHIVE_EOF;) {
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      const char* why = archive_error_string(reader.get());
      return Refused(why ? why : "damaged archive");
    }
    const char* name = archive_entry_pathname(entry);
    const fs::path relative = ConfinedPath(name);
    if (relative.empty()) return Refused(std::string("entry outside the folder: ") + (name ? name : ""));
    if (archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr) {
      return Refused(std::string("link entry: ") + name);
    }
    const fs::path target = fs::path(destination) / relative;
    std::error_code ec;
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFDIR) {
      fs::create_directories(target, ec);
      if (ec) return Refused("cannot create " + relative.string());
      continue;
    }
    if (type != AE_IFREG) return Refused(std::string("not a plain file: ") + name);
    const la_int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
    if (declared < 0 || static_cast<std::uintmax_t>(declared) > budget) return TooBig(maxBytes);
    fs::create_directories(target.parent_path(), ec);
    // A folder entry of the same archive may have become a link meanwhile: never write through one.
    if (ec || fs::is_symlink(target, ec)) return Refused("cannot unpack " + relative.string());
    switch (CopyData(reader.get(), target, budget)) {
      case Copied::kDone: break;
      case Copied::kFailed: return Refused("cannot unpack " + relative.string());
      case Copied::kTooBig: return TooBig(maxBytes);
    }
    ++files;
  }
  if (files == 0) return Refused("no files in the archive");
  return {true, {}};
}

}  // namespace lx::agent
