#include "Platform/Sys/ComputerName.h"

#include <limits.h>
#include <unistd.h>

namespace lx {

std::string GetComputerName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  std::string text(name);
  return text.substr(0, text.find('.'));
}

}  // namespace lx
