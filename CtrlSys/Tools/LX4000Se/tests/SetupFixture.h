// A scratch root for the installation steps: an account database with root alone, an empty
// registry under its install root, and the log of the steps' lines.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "SetupSteps.h"

namespace lx::setup::test {

class ScratchRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lxsetup.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    std::filesystem::create_directories(m_root / "etc");
    Write("etc/passwd", "root:x:0:0:root:/root:/bin/bash\n");
    Write("etc/group", "root:x:0:\n");
    options.root = m_root;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::create_directories((m_root / relative).parent_path());
    std::ofstream(m_root / relative, std::ios::trunc) << text;
  }
  std::string Read(const std::string& relative) const {
    std::ostringstream out;
    out << std::ifstream(m_root / relative).rdbuf();
    return out.str();
  }
  std::filesystem::path Path(const std::string& relative) const { return m_root / relative; }

  // Runs one step on a context of its own; the failures it logged in *failures. A step that
  // succeeds has logged none.
  bool RunStep(bool (*step)(SetupContext&), int* failures = nullptr) {
    SetupLog log(InstallLogPath(options));
    SetupContext c{options, log};
    const bool ok = step(c);
    if (ok) {
      EXPECT_EQ(log.Failures(), 0);
    }
    if (failures) *failures = log.Failures();
    return ok;
  }

  SetupOptions options;

 private:
  std::filesystem::path m_root;
};

}  // namespace lx::setup::test
