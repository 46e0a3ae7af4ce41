// Files clients read from the controller: EnumerateFiles (the log files) and GetFile (one file
// whole). A client names files in the Windows form; they are read only from the folders that
// EnumerateFiles lists (the logs and the panels' logs), from the live user-system folder (the
// configuration the database names for workstations and status clients, the salvo files) and
// the temporary mnemonics file, whatever the name says, only when they are regular files lying
// directly in one of them, and never beyond what one reply holds. The rest of the install tree
// holds what no client may read (the database logins, among others).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "EECPRequestHandlers.h"
#include "LxLocalDBObj/LxMnemonicManager.h"
#include "Platform/Paths/InstallPaths.h"
#include "Platform/Sys/ComputerName.h"
#include "Platform/Text/TextCodec.h"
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

std::string WindowsForm(const fs::path& path) { return lx::ToWindowsPath(path.string()).value_or(path.string()); }

// The folders whose log files EnumerateFiles lists, and from which alone GetFile reads: the
// logs, the routers' logs, the panels' folder and each of its folders (no links, none hidden).
std::vector<fs::path> ServedFolders() {
  const bool predecessor = IsPredecessorProduct();
  const fs::path logs = GetSystemPath(kLxPathLogs, predecessor);
  const fs::path panels = GetSystemPath(kLxPathPanels, predecessor);
  std::vector<fs::path> folders{logs, logs / "Routers", panels};
  std::error_code error;
  for (fs::directory_iterator it(panels, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error) && it->path().filename().string().rfind('.', 0) != 0) {
      folders.push_back(it->path());
    }
  }
  return folders;
}

// The folders GetFile reads from: those whose logs EnumerateFiles lists, and the live
// user-system folder, where the configuration workstations and status clients fetch lies (the
// database names it there) beside the salvo files. Its folders (the panels' configuration) are
// not served.
std::vector<fs::path> FileFolders() {
  std::vector<fs::path> folders = ServedFolders();
  folders.emplace_back(GetSystemPath(kLxPathUserSysLive, IsPredecessorProduct()));
  return folders;
}

// The Linux path of a client's file name when the file lies directly in a folder GetFile reads
// from, or is the temporary mnemonics file that client PCs fetch (links resolved, so a link to
// anywhere else is refused).
std::optional<fs::path> ResolveServedFile(const std::string& windowsPath) {
  const std::optional<std::string> linux = lx::ToLinuxPath(windowsPath);
  if (!linux) return std::nullopt;
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(*linux, error);
  if (error) return std::nullopt;
  const fs::path mnemonics = fs::weakly_canonical(CLxMnemonicManager::TemporaryMnemonicsPath(), error);
  if (!error && resolved == mnemonics) return resolved;
  for (const fs::path& folder : FileFolders()) {
    const fs::path served = fs::weakly_canonical(folder, error);
    if (!error && resolved.parent_path() == served) return resolved;
  }
  return std::nullopt;
}

// A file opened for reading only when it is a regular file: a FIFO or a device would block or
// never end, and holds every client meanwhile. Its descriptor closes with it.
class RegularFile {
 public:
  explicit RegularFile(const fs::path& path) : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)) {
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0) {
      m_error = errno;
    } else if (!S_ISREG(info.st_mode)) {
      m_error = EINVAL;
    } else {
      m_size = static_cast<std::uintmax_t>(info.st_size);
    }
  }
  ~RegularFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  int Error() const { return m_error; }  // 0 when open and regular
  std::uintmax_t Size() const { return m_size; }
  // Up to `bytes.size()` bytes from the start; the count read.
  std::size_t Read(std::vector<std::uint8_t>& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(m_fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int m_fd;
  int m_error = 0;
  std::uintmax_t m_size = 0;
};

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
  std::vector<std::string> names;
  for (const fs::path& folder : ServedFolders()) AppendLogFiles(folder, names);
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
  // Windows clients name files in their code page (Latin-1), this system's in UTF-8.
  if (!lx::IsValidUtf8(name)) name = lx::Latin1ToUtf8(name);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (name.find("..") != std::string::npos || name.find(kTreeMarker) == std::string::npos) {
    return connection.AnswerError(kStatusBadRequest);
  }
  const std::optional<fs::path> path = ResolveServedFile(name);
  if (!path) return connection.AnswerError(kStatusBadRequest);
  const RegularFile file(*path);
  if (file.Error() != 0) {
    connection.Log(llmLxErrors, "Could not open file (%s) error = %d.", name.c_str(), file.Error());
    return connection.AnswerError(kStatusFileUnreadable);
  }
  if (file.Size() > kMaxFileBytes) {
    connection.Log(llmLxWarnings, "File (%s) of %ju bytes is larger than a reply holds.", name.c_str(), file.Size());
    return connection.AnswerError(kStatusUnreadable);
  }
  GetFileReply reply;
  reply.bytes.resize(static_cast<std::size_t>(file.Size()));
  reply.bytes.resize(file.Read(reply.bytes));
  connection.Answer(ReplyCode(kGetFile), reply);
}

}  // namespace lx::eecp::server
