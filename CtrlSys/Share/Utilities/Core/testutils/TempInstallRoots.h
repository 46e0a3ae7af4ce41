// Install roots of its own for one test: temporary folders that LX_INSTALL_ROOT and
// LX_USERLOCAL_ROOT point at while the object lives, and an empty registry.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Platform/Registry/testutils/TempRegistry.h"

namespace lx::testing {

class TempInstallRoots {
 public:
  TempInstallRoots() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lxroots.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_dir = pattern;
    Set("LX_INSTALL_ROOT", (m_dir / "ardo").string(), m_previousInstall);
    Set("LX_USERLOCAL_ROOT", (m_dir / "userlocal").string(), m_previousUserLocal);
    std::filesystem::create_directories(m_dir / "ardo" / "usersys");
  }
  TempInstallRoots(const TempInstallRoots&) = delete;
  TempInstallRoots& operator=(const TempInstallRoots&) = delete;
  ~TempInstallRoots() {
    Restore("LX_INSTALL_ROOT", m_previousInstall);
    Restore("LX_USERLOCAL_ROOT", m_previousUserLocal);
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  std::filesystem::path InstallRoot() const { return m_dir / "ardo"; }
  std::filesystem::path UserLocalRoot() const { return m_dir / "userlocal"; }
  // Points the userlocal root at a path below a plain file, where no folder can be made.
  void MakeUserLocalUnusable() {
    std::ofstream(m_dir / "plain-file") << "x";
    ::setenv("LX_USERLOCAL_ROOT", (m_dir / "plain-file" / "userlocal").c_str(), 1);
  }
  TempRegistry& Registry() { return m_registry; }

  static std::string ReadFile(const std::filesystem::path& file) { return TempRegistry::ReadFile(file); }

 private:
  static void Set(const char* name, const std::string& value, std::optional<std::string>& previous) {
    if (const char* old = std::getenv(name)) previous = old;
    ::setenv(name, value.c_str(), 1);
  }
  static void Restore(const char* name, const std::optional<std::string>& previous) {
    if (previous) {
      ::setenv(name, previous->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  std::filesystem::path m_dir;
  TempRegistry m_registry;
  std::optional<std::string> m_previousInstall;
  std::optional<std::string> m_previousUserLocal;
};

}  // namespace lx::testing
