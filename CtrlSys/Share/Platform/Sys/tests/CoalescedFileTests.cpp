/*
 * Drives a CoalescedFile through its callbacks for path, content and report, and checks when
 * marked changes reach the disk. MarkChanged answers a number for the change, and WaitWritten or
 * WaitOutcome then waits for that number. The content callback runs on another thread than the
 * test, so promises inside it hold a write in progress while the test marks more changes. Failures
 * are made by naming a folder that does not exist yet, and cured by creating it.
 */
#include "Platform/Sys/CoalescedFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <vector>

#include "TempFolderTest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for a loaded machine; the waits return as soon as their condition holds, so a
// passing run does not spend it.
constexpr auto kBound = 10s;

using CoalescedFileTest = lx::testing::TempFolderTest;

TEST_F(CoalescedFileTest, ChangesMarkedDuringAWriteGoToDiskTogetherInTheNext) {
  const fs::path file = m_dir / "state.dat";
  std::atomic<int> state{0};
  std::promise<void> firstWriteStarted, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> contentCalls{0};
  lx::CoalescedFile writer([&] { return file.string(); },
                           [&] {
                             // Only the first content call stops here, which keeps the first write
                             // unfinished until the test has marked the other changes.
                             if (contentCalls++ == 0) {
                               firstWriteStarted.set_value();
                               released.wait();
                             }
                             return std::to_string(state.load());
                           },
                           nullptr);
  state = 1;
  writer.MarkChanged();
  // Without this wait the marks below could come before the first write took its content, and one
  // write might then cover them all.
  ASSERT_EQ(firstWriteStarted.get_future().wait_for(kBound), std::future_status::ready);
  std::uint64_t last = 0;
  for (int i = 2; i <= 100; ++i) {
    state = i;
    last = writer.MarkChanged();
  }
  release.set_value();
  ASSERT_TRUE(writer.WaitWritten(last, kBound));
  EXPECT_EQ(Read(file), "100");
  // The held write reads the state only after its release, so it may hold 100 as well. The count
  // is what shows the joining: 100 marks, two writes.
  EXPECT_EQ(writer.WriteCount(), 2u);
}

TEST_F(CoalescedFileTest, AFailedWriteIsReportedWithTheFileAndReasonAndRetriedUntilItSucceeds) {
  const fs::path folder = m_dir / "missing";
  const fs::path file = folder / "state.dat";
  // These are declared before the writer so that they outlive it, as its report callback uses them
  // from another thread.
  std::mutex lock;
  std::condition_variable reported;
  std::vector<std::string> reports;
  lx::CoalescedFile writer([&] { return file.string(); }, [] { return std::string("x"); },
                           [&](bool, const std::string& text) {
                             std::lock_guard guard(lock);
                             reports.push_back(text);
                             reported.notify_all();
                           },
                           1ms);
  const std::uint64_t change = writer.MarkChanged();
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(reported.wait_for(guard, kBound, [&] { return !reports.empty(); }));
    EXPECT_NE(reports.front().find(file.string()), std::string::npos) << reports.front();
    EXPECT_NE(reports.front().find("No such file or directory"), std::string::npos) << reports.front();
  }
  // The lock was given back at the end of the block above. The report callback takes it too, so
  // holding it while waiting for the write could block the writer.
  fs::create_directories(folder);
  ASSERT_TRUE(writer.WaitWritten(change, kBound));
  EXPECT_EQ(Read(file), "x");
  EXPECT_GE(writer.FailureCount(), 1u);
  std::unique_lock guard(lock);
  // The report of success may come after WaitWritten has returned, so it is waited for and not
  // just read.
  ASSERT_TRUE(reported.wait_for(guard, kBound, [&] { return reports.back().rfind("Saved ", 0) == 0; }));
}

// Those who answer a change hear of a failed write at once, not at their timeout; a change the
// failed write did not include waits for the next try, and is written when the disk takes it.
TEST_F(CoalescedFileTest, AChangesOutcomeIsKnownAtTheWriteThatIncludedIt) {
  const fs::path folder = m_dir / "missing";
  std::promise<void> secondWrite;
  std::shared_future<void> secondWriteMayGo = secondWrite.get_future().share();
  std::atomic<int> contentCalls{0};
  lx::CoalescedFile writer([&] { return (folder / "state.dat").string(); },
                           [&] {
                             // The second content call belongs to the try after the failed one;
                             // holding it keeps that try undecided until secondWrite is set.
                             if (contentCalls++ == 1) secondWriteMayGo.wait();
                             return std::string("x");
                           },
                           nullptr, 200ms);
  using Outcome = lx::CoalescedFile::Outcome;
  const std::uint64_t first = writer.MarkChanged();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(writer.WaitOutcome(first, kBound), Outcome::kFailing);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, kBound / 2) << "told at the failed write";
  fs::create_directories(folder);
  const std::uint64_t second = writer.MarkChanged();
  EXPECT_EQ(writer.WaitOutcome(second, 1s), Outcome::kPending) << "the next try is held in its write";
  secondWrite.set_value();
  EXPECT_EQ(writer.WaitOutcome(second, kBound), Outcome::kWritten) << "not the earlier failure";
}

TEST_F(CoalescedFileTest, WhatIsMarkedWhenTheWriterGoesIsWritten) {
  const fs::path file = m_dir / "state.dat";
  {
    lx::CoalescedFile writer([&] { return file.string(); }, [] { return std::string("last"); }, nullptr);
    // Nothing waits for this change: the writer's destructor at the end of the block has to write
    // it before the file is read.
    writer.MarkChanged();
  }
  EXPECT_EQ(Read(file), "last");
}

}  // namespace
