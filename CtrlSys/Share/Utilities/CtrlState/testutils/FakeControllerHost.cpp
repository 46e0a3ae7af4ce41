#include "Utilities/CtrlState/testutils/FakeControllerHost.h"

#include <filesystem>

namespace lx::testing {

bool FileFlagServiceState::IsServiceRunning(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(m_folder) / name, ec);
}

}  // namespace lx::testing
