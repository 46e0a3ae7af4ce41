// A registry of its own for one test: an empty temporary folder that LX_REGISTRY_DIR points at
// while the object lives, with helpers to write and read the hive files directly. The folder is
// made in the test's own files folder, so that a death test's child, which ends without
// destroying its fixture, leaves nothing behind.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Platform/Sys/testutils/TestFiles.h"

namespace lx::testing {

class TempRegistry {
 public:
  TempRegistry() {
    std::string pattern = (TestFilesFolder() / "lxreg.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_dir = pattern;
    if (const char* old = std::getenv("LX_REGISTRY_DIR")) m_previous = old;
    ::setenv("LX_REGISTRY_DIR", m_dir.c_str(), 1);
  }
  TempRegistry(const TempRegistry&) = delete;
  TempRegistry& operator=(const TempRegistry&) = delete;
  ~TempRegistry() {
    if (m_previous) {
      ::setenv("LX_REGISTRY_DIR", m_previous->c_str(), 1);
    } else {
      ::unsetenv("LX_REGISTRY_DIR");
    }
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  const std::filesystem::path& Dir() const { return m_dir; }
  std::filesystem::path MachineFile() const { return m_dir / "HKLM.reg"; }
  std::filesystem::path UserFile() const { return m_dir / "HKCU.reg"; }

  // Replaces a hive file with `text` (atomically, as another process would).
  static void WriteFile(const std::filesystem::path& file, const std::string& text) {
    auto temp = file;
    temp += ".test";
    std::ofstream(temp, std::ios::binary) << text;
    std::filesystem::rename(temp, file);
  }
  static std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path m_dir;
  std::optional<std::string> m_previous;
};

}  // namespace lx::testing
