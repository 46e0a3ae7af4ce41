/*
 * Fills a constant table from an included list of entries, finds a service in it by exact name,
 * and picks which of its two names a back end is given.
 */
#include "Server/LxAgent/SystemServices.h"

#include <algorithm>

namespace lx::agent {

namespace {

constexpr SystemService kSystemServices[] = {
#define LX_SYSTEM_SERVICE(service, program) {service, program},
#include "Registration/SystemServices.def"
#undef LX_SYSTEM_SERVICE
};

}  // namespace

const SystemService* FindSystemService(std::string_view requested) {
  const auto found = std::find_if(std::begin(kSystemServices), std::end(kSystemServices), [&](const SystemService& s) {
    return requested == s.service || requested == s.program;
  });
  // The pointer leads into the static table, so callers never free it.
  return found == std::end(kSystemServices) ? nullptr : found;
}

std::string_view BackEndName(const SystemService& service, lx::ServiceBackEnd backEnd) {
  return backEnd == lx::ServiceBackEnd::kSystemd ? service.service : service.program;
}

}  // namespace lx::agent
