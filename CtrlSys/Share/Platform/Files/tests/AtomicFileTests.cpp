/*
 * Runs WriteFileAtomically against real folders: two writes in a row, a target in a missing folder
 * and a target that is itself a folder. The fixture gives each test its own folder below the
 * system's temporary one and removes it afterwards.
 */
#include "Platform/Files/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel test processes apart; a folder left under the same
    // name is cleared first.
    m_dir = fs::temp_directory_path() / ("lx-atomic-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  fs::path m_dir;
};

TEST_F(AtomicFile, ReplacesContentsAndLeavesNoTemporaryFile) {
  const fs::path target = m_dir / "state.dat";
  ASSERT_TRUE(lx::WriteFileAtomically(target, "first\n"));
  ASSERT_TRUE(lx::WriteFileAtomically(target, "second\n"));
  EXPECT_EQ(Read(target), "second\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

TEST_F(AtomicFile, MissingFolderFailsWithReasonAndKeepsNothing) {
  std::string error;
  EXPECT_FALSE(lx::WriteFileAtomically(m_dir / "absent" / "state.dat", "x", &error));
  EXPECT_NE(error.find("create"), std::string::npos);
  EXPECT_FALSE(fs::exists(m_dir / "absent"));
}

TEST_F(AtomicFile, RenameOntoAFolderFailsAndKeepsIt) {
  // A file cannot be renamed onto a folder, so the write fails after its temporary file was made;
  // the count of 1 below is "busy" alone.
  fs::create_directories(m_dir / "busy" / "inner");
  std::string error;
  EXPECT_FALSE(lx::WriteFileAtomically(m_dir / "busy", "x", &error));
  EXPECT_NE(error.find("rename"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(m_dir / "busy" / "inner"));
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

}  // namespace
