// How Permtool shows one file's ACL: the path, then one entry a line (the first on the path's
// line, the others indented to it), an empty line after the last.
#pragma once

#include <iosfwd>
#include <string>

#include "Platform/Acl/PosixAcl.h"

namespace lx::permtool {

// An entry is "<kind>:<name>:" (owner and owning group by their names, "other:", "mask:"), then
// "(OI)(CI)(IO)" for what new entries of a directory inherit, then R (r-x), F (rwx), N (none), or
// "(special access:)" with the rights READ, WRITE, EXECUTE one a line.
std::string FormatAcl(const std::string& path, const acl::FileAcl& acl, const acl::Ownership& owner);

// Writes `text` to `out`; a text of kPageLines lines or more stops after that many with
// "Press ENTER to continue..." until a character comes from `in` (or it ends), then writes the rest.
inline constexpr std::size_t kPageLines = 22;
void WritePaged(const std::string& text, std::ostream& out, std::istream& in);

}  // namespace lx::permtool
