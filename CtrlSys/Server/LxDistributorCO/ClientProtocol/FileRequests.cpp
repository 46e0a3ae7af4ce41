// Files clients read from the controller: EnumerateFiles (the log files) and GetFile (one file
// whole). A client names files in the Windows form; they are read only inside the system's two
// trees (install and user-local), whatever the name says, and never beyond what one reply holds.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include "EECPRequestHandlers.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Sys/ComputerName.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Core/SystemPath.h"

namespace lx::eecp::server {

namespace {

namespace fs = std::filesystem;
using lx::lxep::LxepMessage;

constexpr const char* kTreeMarker = "\\QUORVEX\\ARDO\\";
constexpr Word32 kAllLogFiles = 1;
constexpr Word32 kThisComputersLog = 2;
// A file whose reply would pass the largest frame a client takes is refused.
constexpr std::uintmax_t kMaxFileBytes = kMaxFrameLength - lx::lxep::kReplyHeaderBytes - 4;

bool IsInside(const fs::path& path, const std::string& root) {
  std::error_code error;
  const fs::path base = fs::weakly_canonical(root, error);
  if (error) return false;
  const auto [end, ignored] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
  return end == base.end();
}

// The Linux path of a client's file name when it lies inside one of the trees (links resolved).
std::optional<fs::path> ResolveInsideTrees(const std::string& windowsPath) {
  const std::optional<std::string> linux = lx::ToLinuxPath(windowsPath);
  if (!linux) return std::nullopt;
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(*linux, error);
  if (error) return std::nullopt;
  if (!IsInside(resolved, lx::InstallRoot()) && !IsInside(resolved, lx::UserLocalRoot())) return std::nullopt;
  return resolved;
}

std::string WindowsForm(const fs::path& path) { return lx::ToWindowsPath(path.string()).value_or(path.string()); }

// The "*.log" files of a folder (regular files only, no links), in the order listed.
void AppendLogFiles(const fs::path& folder, std::vector<std::string>& names) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error) && it->path().extension() == ".log") {
      names.push_back(WindowsForm(it->path()));
    }
  }
}

std::vector<std::string> AllLogFiles() {
  const bool predecessor = IsPredecessorProduct();
  const fs::path logs = GetSystemPath(kLxPathLogs, predecessor);
  const fs::path panels = GetSystemPath(kLxPathPanels, predecessor);
  std::vector<std::string> names;
  AppendLogFiles(logs, names);
  AppendLogFiles(logs / "Routers", names);
  AppendLogFiles(panels, names);
  std::error_code error;
  for (fs::directory_iterator it(panels, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error) && it->path().filename().string().rfind('.', 0) != 0) {
      AppendLogFiles(it->path(), names);
    }
  }
  return names;
}

}  // namespace

void ParseEnumerateFiles(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseEnumerateFiles");
  const auto request = CEECPProtocol::Decode<EnumerateFilesRequest>(message);
  EnumerateFilesReply reply;
  if (request.words[0] == kAllLogFiles) {
    reply.paths = AllLogFiles();
  } else if (request.words[0] == kThisComputersLog) {
    const std::string computer = lx::GetComputerName();
    const fs::path logs = GetSystemPath(kLxPathLogs, IsPredecessorProduct());
    if (!computer.empty()) reply.paths.push_back(WindowsForm(logs / (computer + ".log")));
  } else {
    return connection.AnswerError(kStatusInternal);
  }
  connection.Answer(ReplyCode(kEnumerateFiles), reply);
}

void ParseGetFile(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetFileMsg");
  const auto request = CEECPProtocol::Decode<GetFileRequest>(message);
  std::string name(request.bytes.begin(), request.bytes.end());
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (name.find("..") != std::string::npos || name.find(kTreeMarker) == std::string::npos) {
    return connection.AnswerError(kStatusBadRequest);
  }
  const std::optional<fs::path> path = ResolveInsideTrees(name);
  if (!path) return connection.AnswerError(kStatusBadRequest);
  std::ifstream file(*path, std::ios::binary);
  std::error_code error;
  const std::uintmax_t size = fs::is_regular_file(*path, error) ? fs::file_size(*path, error) : 0;
  if (!file || error) {
    connection.Log(llmLxErrors, "Could not open file (%s) error = %d.", name.c_str(), error ? error.value() : errno);
    return connection.AnswerError(kStatusFileUnreadable);
  }
  if (size > kMaxFileBytes) {
    connection.Log(llmLxWarnings, "File (%s) of %ju bytes is larger than a reply holds.", name.c_str(), size);
    return connection.AnswerError(kStatusUnreadable);
  }
  GetFileReply reply;
  reply.bytes.resize(static_cast<std::size_t>(size));
  file.read(reinterpret_cast<char*>(reply.bytes.data()), static_cast<std::streamsize>(size));
  reply.bytes.resize(static_cast<std::size_t>(file.gcount()));
  connection.Answer(ReplyCode(kGetFile), reply);
}

}  // namespace lx::eecp::server
