// Where the system's files live, and the translation of the Windows-form paths that the
// database, wire messages and files carry ("C:\quorvex\ardo\usersys\live\x.sal") to Linux paths
// and back. README.md in this folder gives the mapping.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lx {

// The tree of C:\quorvex\ardo: $LX_INSTALL_ROOT, else the registry's InstallRoot (REG_SZ under
// HKEY_LOCAL_MACHINE\SOFTWARE\Quorvex\CTRLSYS\CONFIG), else the install prefix the build was
// configured with (/opt/quorvex/ardo by default). No trailing '/'.
std::string InstallRoot();
// The page `page` of the help folder `folder` installed with the programs: in the data folder
// beside the running program's folder (<program folder>/../share/<folder>/<page>), so that an
// install and a build tree both find their own pages. The page need not exist.
std::string HelpPagePath(const std::string& folder, const std::string& page);
// Opens that page with `open` (given its path) when it is there; false when it is not, or when
// `open` fails. `path` gets the page's path either way, for the message that tells it.
bool OpenHelpPage(const std::string& folder, const std::string& page,
                  const std::function<bool(const std::string&)>& open, std::string& path);

// The tree of D:\quorvex\ardo\userlocal: $LX_USERLOCAL_ROOT, else the registry's UserLocalRoot,
// else /var/opt/quorvex/ardo/userlocal. No trailing '/'.
std::string UserLocalRoot();

// The Linux path of a Windows-form path: absolute with a drive ("C:\...", also with '/'),
// rooted without one ("\quorvex\..." is on C:), or relative (stays relative). Each component
// takes the case of an existing entry that matches it without regard to case; "." and ".."
// are resolved first, never above the drive. nullopt for UNC names, "C:file" and "".
std::optional<std::string> ToLinuxPath(std::string_view windowsPath);

// The Windows form of a Linux path under one of the roots, or of a relative path; nullopt for
// an absolute path outside them.
std::optional<std::string> ToWindowsPath(std::string_view linuxPath);

}  // namespace lx
