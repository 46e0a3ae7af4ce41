#include "Utilities/Salvo/SalvoFile.h"

#include <filesystem>
#include <system_error>

namespace lx::salvo {

LoadResult LoadSalvoFile(const std::string& path, Access access) {
  LoadResult result;
  CSalvoFile file;
  file.SetPromptOnClose(false);
  std::error_code ec;
  // A folder opens for reading like a file and would read as an empty salvo.
  if (!std::filesystem::is_regular_file(path, ec) || !file.Open(path, access == Access::ReadOnly)) {
    result.status = sLxFailedFileIO;
    result.errors.push_back({0, "cannot open salvo file \"" + path + "\"" +
                                    (access == Access::ReadWrite ? " for reading and writing" : "")});
    return result;
  }
  std::vector<std::string> lines;
  file.MoveToFirstLine();
  for (std::string line; file.GetNextLine(line);) lines.push_back(std::move(line));
  file.Close();

  ParseResult parsed = ParseLines(lines);
  result.errors = std::move(parsed.errors);
  if (result.errors.empty()) {
    result.content = std::move(parsed.content);
  } else {
    result.status = sLxConfigError;
  }
  return result;
}

}  // namespace lx::salvo
