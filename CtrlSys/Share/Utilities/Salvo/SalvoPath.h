// Where a system salvo's file is: the database stores its path below "C:\" in Windows form.
// The path comes from configuration that any editor of the database can change, so it is only
// followed into the install tree's salvo folder (C:\quorvex\ardo\usersys\live\).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lx::salvo {

// The Linux path of the install tree's salvo folder, ending in '/'.
std::string SystemSalvoFolder();

// The Linux path of the file that a stored path ("\quorvex\ardo\usersys\live\DEMO.sal") names
// below "C:\"; nullopt when it cannot be translated or leads outside the salvo folder (through
// "..", another drive, or a symbolic link).
std::optional<std::string> ResolveSystemSalvoPath(std::string_view storedPath);

}  // namespace lx::salvo
