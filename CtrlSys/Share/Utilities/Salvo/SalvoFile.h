// A salvo file on disk: the text file container that holds its lines, and the load that reads
// them into the salvo's content.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "Utilities/Core/ArdoParseableFile.h"
#include "Utilities/Salvo/SalvoReader.h"

class CSalvoFile : public CArdoParseableFile {};

namespace lx::salvo {

enum class Access {
  ReadOnly,   // descriptions, preview, legend, tools
  ReadWrite,  // execution: a salvo file that cannot be opened for writing does not run
};

struct LoadResult {
  Content content;                 // empty unless the status is sLxSuccess
  std::vector<ParseError> errors;  // why not: the file's fault (line 0) or its bad lines
  LxStatus status = sLxSuccess;    // sLxFailedFileIO (not opened) or sLxConfigError (bad lines)

  bool ok() const { return status == sLxSuccess; }
  // Why the file at `path` did not load, in one line: the first error and how many more there are.
  std::string Why(const std::string& path) const;
};

// Opens and reads the whole file, then parses every line. A file with any bad line gives no
// operations at all, so that a salvo never runs in part because one of its lines was misread.
LoadResult LoadSalvoFile(const std::string& path, Access access);

// The salvo files one user of them loads again and again (the executor), each kept parsed with
// the version of the file it was read from: a load opens the file as LoadSalvoFile does and looks
// at its version once, and reads and parses it only when it changed. A file changed less than
// `settle` before it was read is read again next time, since a change within the file system's
// time resolution can leave its version as it was. Not for use by two threads at once.
class SalvoFileCache {
 public:
  static constexpr std::size_t kMaxFiles = 256;  // beyond it the file first in path order goes
  static constexpr std::chrono::milliseconds kSettle{1000};

  explicit SalvoFileCache(std::chrono::milliseconds settle = kSettle) : m_settle(settle) {}

  // As LoadSalvoFile, with the same statuses and errors.
  LoadResult Load(const std::string& path, Access access);
  // How many loads read and parsed their file (diagnostics).
  std::uint64_t FilesRead() const { return m_filesRead; }

  // What tells one version of a file from another: a change or a replacement moves its change
  // time, which no one can set back.
  struct Version {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const Version&) const = default;
  };

 private:
  struct Entry {
    Version version;
    Content content;
  };

  std::chrono::milliseconds m_settle;
  std::map<std::string, Entry> m_files;
  std::uint64_t m_filesRead = 0;
};

}  // namespace lx::salvo
