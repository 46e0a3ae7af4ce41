/*
 * Checks whole-file replacement by its result code and by the number of entries in the test
 * folder, where a temporary file left behind would show as one too many.
 */
#include "Platform/Sys/AtomicFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempFolderTest.h"

namespace {

namespace fs = std::filesystem;

class AtomicFile : public lx::testing::TempFolderTest {
 protected:
  // Counts direct children only, subfolders included; the empty braces make the end iterator.
  std::size_t Entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_dir), {})); }
};

TEST_F(AtomicFile, ReplacesTheWholeContentAndLeavesNothingElseBehind) {
  const std::string file = (m_dir / "XPT-1.dat").string();
  ASSERT_EQ(lx::ReplaceFileContent(file, "1\t1\r\n2\t2\r\n"), lx::AtomicWriteResult::kWritten);
  // Five bytes over ten: writing in place without truncating would leave the old second record
  // behind.
  ASSERT_EQ(lx::ReplaceFileContent(file, "1\t3\r\n"), lx::AtomicWriteResult::kWritten);
  EXPECT_EQ(Read(file), "1\t3\r\n");
  EXPECT_EQ(Entries(), 1u);
  // Without waiting for the disk, the replacement is the same whole one.
  ASSERT_EQ(lx::ReplaceFileContent(file, "", lx::Durability::kVolatile), lx::AtomicWriteResult::kWritten);
  EXPECT_EQ(Read(file), "");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(AtomicFile, AFolderThatDoesNotExistIsReportedAndNothingIsWritten) {
  EXPECT_EQ(lx::ReplaceFileContent((m_dir / "missing" / "x.dat").string(), "x"), lx::AtomicWriteResult::kCannotCreate);
  // Zero also shows that the missing parent folder was not created.
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(AtomicFile, AFailedRenameKeepsTheOldFileAndRemovesTheTemporaryOne) {
  const fs::path target = m_dir / "busy";
  fs::create_directories(target / "child");  // a non-empty folder cannot be renamed over
  EXPECT_EQ(lx::ReplaceFileContent(target.string(), "x"), lx::AtomicWriteResult::kWriteFailed);
  EXPECT_TRUE(fs::is_directory(target / "child"));
  // The one entry is `busy` itself; `child` lies a level deeper and is not counted.
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
