#include "Platform/Sys/AppendFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "TempFolderTest.h"

namespace {

class AppendFile : public lx::testing::TempFolderTest {
 protected:
  // The file's bytes before the zeros written ahead of its data.
  static std::string DataOf(const std::filesystem::path& path) {
    std::string text = Read(path);
    text.erase(text.find_last_not_of('\0') + 1);
    return text;
  }
};

TEST_F(AppendFile, AppendsLandAtTheEndAndAReopenedFileKeepsThem) {
  const std::string path = (m_dir / "XPT-1.jnl").string();
  {
    lx::AppendFile file;
    EXPECT_EQ(file.Append("lost"), EBADF) << "not open";
    ASSERT_EQ(file.Open(path, 0), 0);
    ASSERT_EQ(file.Append("1\t2\n"), 0);
    ASSERT_EQ(file.Append("3\t4\n"), 0);
    EXPECT_EQ(file.Size(), 8u);
  }
  lx::AppendFile again;
  ASSERT_EQ(again.Open(path, 8), 0);
  EXPECT_EQ(again.Size(), 8u);
  ASSERT_EQ(again.Append("5\t6\n"), 0);
  EXPECT_EQ(DataOf(path), "1\t2\n3\t4\n5\t6\n");
  EXPECT_EQ(lx::AppendFile().Open((m_dir / "missing" / "x").string(), 0), ENOENT);
}

// The appends write over zeros written ahead a chunk at a time: the file's size changes only
// when a chunk is added, and a reopened file is cut back to where its data ends.
TEST_F(AppendFile, AppendsWriteOverZerosWrittenAheadAChunkAtATime) {
  const std::filesystem::path path = m_dir / "XPT-3.jnl";
  constexpr std::uint64_t kChunk = 8192;
  const std::string record(1000, 'r');
  {
    lx::AppendFile file(kChunk);
    ASSERT_EQ(file.Open(path.string(), 0), 0);
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(file.Append(record), 0);
      EXPECT_EQ(std::filesystem::file_size(path), kChunk) << "append " << i << ": inside the first chunk";
    }
    ASSERT_EQ(file.Append(record), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 2 * kChunk) << "the ninth one needed the next chunk";
    ASSERT_EQ(file.Append(std::string(3 * kChunk, 'b')), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 5 * kChunk) << "an append longer than a chunk: as many as it needs";
    EXPECT_EQ(file.WriteAhead(), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 5 * kChunk) << "more than half a chunk was left";
    ASSERT_EQ(file.Append(std::string(kChunk - 4000, 'c')), 0);
    EXPECT_EQ(file.WriteAhead(), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 6 * kChunk) << "less than half a chunk was left";
  }
  EXPECT_EQ(DataOf(path), std::string(8 * 1000, 'r') + record + std::string(3 * kChunk, 'b') + std::string(kChunk - 4000, 'c'));
  lx::AppendFile again(kChunk);
  ASSERT_EQ(again.Open(path.string(), 1000), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 1000u) << "what lay past the data is cut off";
  ASSERT_EQ(again.Append("end"), 0);
  EXPECT_EQ(DataOf(path), record + "end");
  again.Close();
  ASSERT_EQ(again.Open(path.string(), 1u << 20), 0);
  EXPECT_EQ(again.Size(), kChunk) << "a data end past the file's: the file's";
}

// Under a file-size limit of `limit` bytes: a disk that fills up.
int AppendLimited(lx::AppendFile& file, std::string_view data, rlim_t limit) {
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  if (::getrlimit(RLIMIT_FSIZE, &saved) != 0) return -1;
  rlimit small = saved;
  small.rlim_cur = limit;
  if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return -1;
  const int error = file.Append(data);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  return error;
}

TEST_F(AppendFile, AnAppendThatFailsHalfWayIsCutOffAgain) {
  // A file-size limit lets the write of the second record stop in its middle.
  const std::string path = (m_dir / "XPT-2.jnl").string();
  lx::AppendFile file;
  ASSERT_EQ(file.Open(path, 0), 0);
  ASSERT_EQ(file.Append("1\t2\n"), 0);
  EXPECT_EQ(AppendLimited(file, "3\t4\n", 6), EFBIG);
  EXPECT_EQ(DataOf(path), "1\t2\n") << "no half record left behind";
  ASSERT_EQ(file.Append("5\t6\n"), 0);
  EXPECT_EQ(DataOf(path), "1\t2\n5\t6\n");
}

// A disk without room for the next chunk of zeros: an append that still fits is written, one
// that does not fails and leaves the data as it was, and the next append once there is room
// again lands right after the data.
TEST_F(AppendFile, AFullDiskWhileWritingAheadFailsOnlyTheAppendsThatDoNotFit) {
  const std::string path = (m_dir / "XPT-4.jnl").string();
  constexpr std::uint64_t kChunk = 8192;
  lx::AppendFile file(kChunk);
  ASSERT_EQ(file.Open(path, 0), 0);
  ASSERT_EQ(file.Append(std::string(kChunk - 10, 'a')), 0);
  EXPECT_EQ(AppendLimited(file, std::string(100, 'b'), kChunk + 200), 0) << "fits, though a chunk does not";
  EXPECT_EQ(AppendLimited(file, std::string(500, 'c'), kChunk + 200), EFBIG);
  EXPECT_EQ(file.Size(), kChunk + 90);
  EXPECT_EQ(DataOf(path), std::string(kChunk - 10, 'a') + std::string(100, 'b'));
  ASSERT_EQ(file.Append("d"), 0);
  EXPECT_EQ(DataOf(path), std::string(kChunk - 10, 'a') + std::string(100, 'b') + "d");
  EXPECT_EQ(std::filesystem::file_size(path), 2 * kChunk) << "chunks again once there is room";
}

TEST_F(AppendFile, RenameAndRemoveAreDurableAndAMissingFileIsNoError) {
  const std::string from = (m_dir / "a").string();
  const std::string to = (m_dir / "b").string();
  lx::AppendFile file;
  ASSERT_EQ(file.Open(from, 0), 0);
  file.Close();
  EXPECT_EQ(lx::RenameSynced(from, to), 0);
  EXPECT_TRUE(std::filesystem::exists(to));
  EXPECT_EQ(lx::RenameSynced(from, to), ENOENT);
  EXPECT_EQ(lx::RemoveSynced(to), 0);
  EXPECT_FALSE(std::filesystem::exists(to));
  EXPECT_EQ(lx::RemoveSynced(to), 0);
}

}  // namespace
