#include "Platform/Sys/AppendFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "TempFolderTest.h"

namespace {

using AppendFile = lx::testing::TempFolderTest;

TEST_F(AppendFile, AppendsLandAtTheEndAndAReopenedFileKeepsThem) {
  const std::string path = (m_dir / "XPT-1.jnl").string();
  {
    lx::AppendFile file;
    EXPECT_EQ(file.Append("lost"), EBADF) << "not open";
    ASSERT_EQ(file.Open(path), 0);
    ASSERT_EQ(file.Append("1\t2\n"), 0);
    ASSERT_EQ(file.Append("3\t4\n"), 0);
    EXPECT_EQ(file.Size(), 8u);
  }
  lx::AppendFile again;
  ASSERT_EQ(again.Open(path), 0);
  EXPECT_EQ(again.Size(), 8u);
  ASSERT_EQ(again.Append("5\t6\n"), 0);
  EXPECT_EQ(Read(path), "1\t2\n3\t4\n5\t6\n");
  EXPECT_EQ(lx::AppendFile().Open((m_dir / "missing" / "x").string()), ENOENT);
}

TEST_F(AppendFile, AnAppendThatFailsHalfWayIsCutOffAgain) {
  // A file-size limit lets the write of the second record stop in its middle.
  const std::string path = (m_dir / "XPT-2.jnl").string();
  lx::AppendFile file;
  ASSERT_EQ(file.Open(path), 0);
  ASSERT_EQ(file.Append("1\t2\n"), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 6;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int error = file.Append("3\t4\n");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(Read(path), "1\t2\n") << "no half record left behind";
  ASSERT_EQ(file.Append("5\t6\n"), 0);
  EXPECT_EQ(Read(path), "1\t2\n5\t6\n");
}

TEST_F(AppendFile, RenameAndRemoveAreDurableAndAMissingFileIsNoError) {
  const std::string from = (m_dir / "a").string();
  const std::string to = (m_dir / "b").string();
  lx::AppendFile file;
  ASSERT_EQ(file.Open(from), 0);
  file.Close();
  EXPECT_EQ(lx::RenameSynced(from, to), 0);
  EXPECT_TRUE(std::filesystem::exists(to));
  EXPECT_EQ(lx::RenameSynced(from, to), ENOENT);
  EXPECT_EQ(lx::RemoveSynced(to), 0);
  EXPECT_FALSE(std::filesystem::exists(to));
  EXPECT_EQ(lx::RemoveSynced(to), 0);
}

}  // namespace
