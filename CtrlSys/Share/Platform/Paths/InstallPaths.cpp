/*
 * Translates paths by splitting them into components, resolving dots, choosing a root by drive and
 * leading folders, and joining again with the other separator. The roots are looked up afresh on
 * each call, so nothing is cached here between calls. The way to Linux consults the disk to take
 * over the case of existing entries; the way back works on text alone once it has the roots, and
 * compares them with regard to case. Help pages use neither root: they are found relative to the
 * running executable.
 */
#include "Platform/Paths/InstallPaths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/Registry.h"

namespace lx {

namespace fs = std::filesystem;

namespace {

// Folder of the install root that holds the trees of the other Windows drives and folders.
constexpr const char* kDrivesFolder = "drives";

// Trailing slashes go whatever the source of the root, so callers can append "/..." directly;
// stopping at one character lets a root of "/" survive.
std::string Root(const char* envName, const char* registryName, const std::string& fallback) {
  std::string root;
  // A variable that is set but empty counts as unset, so the registry is still asked.
  if (const char* env = std::getenv(envName); env != nullptr && *env != '\0') {
    root = env;
  } else {
    root = ReadCtrlSysConfigString(registryName);
    if (root.empty()) root = fallback;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Empty components are dropped: "/opt//x/" gives {"opt", "x"}. Leading and trailing separators are
// lost with them, so a caller must note both before splitting.
std::vector<std::string> Split(std::string_view path, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    // The minimum turns npos into the end of the text; start then passes size() and the loop ends.
    const std::size_t end = std::min(path.find(separator, start), path.size());
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// "." and ".." resolved; an absolute path never climbs above its root.
std::vector<std::string> Normalise(const std::vector<std::string>& parts, bool absolute) {
  std::vector<std::string> out;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." already kept cannot be cancelled by the next one, so a relative "..\..\x" keeps
      // both. For "a\..\..\b" the relative result is {"..", "b"}, the absolute one {"b"}.
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!absolute) {
        out.push_back(part);
      }
      continue;
    }
    out.push_back(part);
  }
  return out;
}

// The name of an entry of `dir` that equals `name` without regard to case; the exact name when
// it exists, and nullopt when none does.
std::optional<std::string> ExistingName(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (name == "..") return name;
  if (fs::exists(dir / name, ec)) return name;
  std::optional<std::string> found;
  // A missing or unreadable folder sets ec, which ends the scan without a throw.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    // When several entries differ only by case, the smallest in byte order wins, so the result
    // does not depend on the order of the directory listing.
    if (EqualsIgnoringCase(entry, name) && (!found || entry < *found)) found = entry;
  }
  return found;
}

// `from` skips the leading components that `base` already stands for.
std::string Join(const fs::path& base, const std::vector<std::string>& parts, std::size_t from, bool trailingSeparator) {
  fs::path path = base;
  bool matching = true;
  for (std::size_t i = from; i < parts.size(); ++i) {
    std::optional<std::string> name;
    // Once a component has no match, nothing below it can exist, so the rest is taken as written
    // without asking the disk. An empty path is searched as "." but stays empty, which keeps "./"
    // out of a relative result.
    if (matching) name = ExistingName(path.empty() ? fs::path(".") : path, parts[i]);
    matching = name.has_value();
    path /= name.value_or(parts[i]);
  }
  std::string text = path.string();
  // A relative path such as ".\" resolves to nothing; adding a slash to that empty text would turn
  // it into "/".
  if (trailingSeparator && !text.empty() && text.back() != '/') text += '/';
  return text;
}

bool StartsWithIgnoringCase(const std::vector<std::string>& parts, std::initializer_list<const char*> prefix) {
  if (parts.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), parts.begin(), [](const char* p, const std::string& s) { return EqualsIgnoringCase(p, s); });
}

// The components of `path` below `root`, or nullopt when path is not inside root.
std::optional<std::vector<std::string>> Below(const std::vector<std::string>& path, const std::vector<std::string>& root) {
  // Whole components are compared, so "/x/install2" is not below "/x/install". The size test must
  // come first, because std::equal reads as many components of path as root has.
  if (path.size() < root.size() || !std::equal(root.begin(), root.end(), path.begin())) return std::nullopt;
  return std::vector<std::string>(path.begin() + static_cast<std::ptrdiff_t>(root.size()), path.end());
}

std::string WindowsJoin(std::string prefix, const std::vector<std::string>& parts, bool trailingSeparator) {
  for (const std::string& part : parts) prefix += (prefix.empty() || prefix.back() == '\\' ? "" : "\\") + part;
  if (trailingSeparator && !prefix.empty() && prefix.back() != '\\') prefix += '\\';
  return prefix;
}

}  // namespace

std::string HelpPagePath(const std::string& folder, const std::string& page) {
  std::error_code error;
  // On failure read_symlink returns an empty path instead of throwing, and the page's path then
  // starts from LX_BIN_TO_DATA alone.
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return (program.parent_path() / LX_BIN_TO_DATA / folder / page).lexically_normal().string();
}

bool OpenHelpPage(const std::string& folder, const std::string& page,
                  const std::function<bool(const std::string&)>& open, std::string& path) {
  path = HelpPagePath(folder, page);
  std::error_code error;
  return fs::is_regular_file(path, error) && open(path);
}

std::string InstallRoot() { return Root("LX_INSTALL_ROOT", "InstallRoot", DefaultInstallRoot()); }

std::string UserLocalRoot() { return Root("LX_USERLOCAL_ROOT", "UserLocalRoot", "/var/opt/quorvex/ardo/userlocal"); }

std::optional<std::string> ToLinuxPath(std::string_view windowsPath) {
  std::string text(windowsPath);
  // Unifying the separators first lets the UNC test below catch "//server/share" too.
  std::replace(text.begin(), text.end(), '/', '\\');
  if (text.empty() || text.starts_with("\\\\")) return std::nullopt;
  const bool trailing = text.back() == '\\';
  char drive = 0;
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    if (text.size() > 2 && text[2] != '\\') return std::nullopt;  // relative to a drive's current folder
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    text.erase(0, 2);
  } else if (text[0] == '\\') {
    drive = 'C';
  }
  if (drive == 0) return Join({}, Normalise(Split(text, '\\'), false), 0, trailing);

  // Dots are resolved before a root is chosen: "C:\quorvex\ardo\..\..\x" has become {"x"} and goes
  // to drives/c/x, not into the install root.
  const std::vector<std::string> parts = Normalise(Split(text, '\\'), true);
  // Only D: leads to the user-local tree; the same folders on C: fall to the next test and stay
  // under the install root.
  if (drive == 'D' && StartsWithIgnoringCase(parts, {"quorvex", "ardo", "userlocal"})) return Join(UserLocalRoot(), parts, 3, trailing);
  if (drive == 'C' && StartsWithIgnoringCase(parts, {"quorvex", "ardo"})) return Join(InstallRoot(), parts, 2, trailing);
  // The drive folder is a lower-case letter, the only form ToWindowsPath takes back as a drive.
  const fs::path driveRoot = fs::path(InstallRoot()) / kDrivesFolder / std::string(1, static_cast<char>(std::tolower(drive)));
  return Join(driveRoot, parts, 0, trailing || parts.empty());
}

std::optional<std::string> ToWindowsPath(std::string_view linuxPath) {
  if (linuxPath.empty()) return std::nullopt;
  const bool trailing = linuxPath.back() == '/';
  if (linuxPath[0] != '/') return WindowsJoin({}, Normalise(Split(linuxPath, '/'), false), trailing);

  const std::vector<std::string> path = Normalise(Split(linuxPath, '/'), true);
  const std::vector<std::string> install = Split(InstallRoot(), '/');
  const std::vector<std::string> userLocal = Split(UserLocalRoot(), '/');
  std::vector<std::string> drives = install;
  drives.push_back(kDrivesFolder);

  // The deepest root that holds the path decides (the roots may lie inside each other).
  if (auto rest = Below(path, drives); rest && !rest->empty() && (*rest)[0].size() == 1 &&
                                       std::islower(static_cast<unsigned char>((*rest)[0][0])) &&
                                       (!Below(path, userLocal) || userLocal.size() <= drives.size())) {
    // For drives/c/inetpub, rest is {"c", "inetpub"}: the letter becomes "C:\" and the others
    // follow it.
    const std::string drive = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>((*rest)[0][0])))) + ":\\";
    return WindowsJoin(drive, std::vector<std::string>(rest->begin() + 1, rest->end()), trailing);
  }
  const auto inUserLocal = Below(path, userLocal);
  const auto inInstall = Below(path, install);
  // When both roots hold the path, one lies inside the other, and the one with more components is
  // the inner one; equal roots count as user-local.
  if (inUserLocal && (!inInstall || userLocal.size() >= install.size())) {
    return WindowsJoin("D:\\quorvex\\ardo\\userlocal", *inUserLocal, trailing);
  }
  if (inInstall) return WindowsJoin("C:\\quorvex\\ardo", *inInstall, trailing);
  return std::nullopt;
}

}  // namespace lx
