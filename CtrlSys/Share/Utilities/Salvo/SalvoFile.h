// A salvo file on disk: the text file container that holds its lines, and the load that reads
// them into the salvo's content.
#pragma once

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
};

// Opens and reads the whole file, then parses every line. A file with any bad line gives no
// operations at all, so that a salvo never runs in part because one of its lines was misread.
LoadResult LoadSalvoFile(const std::string& path, Access access);

}  // namespace lx::salvo
