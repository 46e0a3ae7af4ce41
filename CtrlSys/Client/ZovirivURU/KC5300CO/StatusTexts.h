// The sentences with which the tally controls describe a destination level: who locked or
// protected it, what it is switched or preset to, whether its router is offline or it uses a
// tieline or a multichannel port. A and C name virtual levels, B and D devices, U a user; the
// caller looks the names up and chooses which goes where. An unlisted code gives "".
//
// Each builder works on 8-bit text (Latin-1, the operator client's code page); the wrappers
// without the "8" take and return the UTF-8 strings of the interfaces and convert through it,
// so characters outside Latin-1 become '?'.
#pragma once

#include <string>

#include "Interfaces/LxTypes.h"

namespace lx::kc5300 {

std::string FormatLockProtectText8(LxLockProtRel operation, const std::string& a, const std::string& b,
                                   const std::string& user);
std::string FormatPortStatusText8(LxStatus status, const std::string& a, const std::string& b);
std::string FormatCrosspointText8(const std::string& a, const std::string& b, const std::string& c,
                                  const std::string& d, bool preset);
std::string FormatTielineText8(const std::string& a, const std::string& b);

std::string FormatLockProtectText(LxLockProtRel operation, const std::string& a, const std::string& b,
                                  const std::string& user);
std::string FormatPortStatusText(LxStatus status, const std::string& a, const std::string& b);
std::string FormatCrosspointText(const std::string& a, const std::string& b, const std::string& c,
                                 const std::string& d, bool preset);
std::string FormatTielineText(const std::string& a, const std::string& b);

}  // namespace lx::kc5300
