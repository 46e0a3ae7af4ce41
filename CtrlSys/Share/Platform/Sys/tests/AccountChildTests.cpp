// Work done by a child that has become another account: it runs with that account's ids only,
// its answer and lines come back, and a failing or hanging child is a failure, never a success.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

#include "Platform/Sys/AccountChild.h"

namespace lx {
namespace {

// An account with no files of its own anywhere.
constexpr FileOwner kNobody{65534, 65534};

class AccountChild : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: only root becomes another account";
  }
};

TEST_F(AccountChild, RunsAsTheAccountAloneAndHandsBackItsAnswerAndLines) {
  std::vector<std::string> lines;
  const AccountWorkEnd end = RunAsAccountChild(
      kNobody, std::chrono::seconds(10),
      []() -> std::optional<std::string> {
        std::cout << "first\nsecond" << std::flush;
        // The real, effective and saved ids all: a child that kept root's in one of them could
        // take it back.
        uid_t uids[3];
        gid_t gids[3];
        gid_t groups[4];
        if (::getresuid(&uids[0], &uids[1], &uids[2]) != 0 || ::getresgid(&gids[0], &gids[1], &gids[2]) != 0) return {};
        std::string ids;
        for (const uid_t id : uids) ids += std::to_string(id) + " ";
        for (const gid_t id : gids) ids += std::to_string(id) + " ";
        return ids + std::to_string(::getgroups(4, groups));
      },
      [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(end.how, AccountWorkEnd::How::Succeeded) << end.error;
  EXPECT_EQ(end.answer, "65534 65534 65534 65534 65534 65534 0");
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
}

// An answer is taken up to its bound; one byte more fails the work with a line that says so.
TEST_F(AccountChild, AnAnswerPastItsBoundIsAFailure) {
  for (const std::size_t size : {kMostAccountAnswer, kMostAccountAnswer + 1}) {
    SCOPED_TRACE(size);
    const AccountWorkEnd end = RunAsAccountChild(
        kNobody, std::chrono::seconds(30), [size] { return std::optional<std::string>(std::string(size, 'x')); },
        [](const std::string&) {});
    if (size == kMostAccountAnswer) {
      EXPECT_EQ(end.how, AccountWorkEnd::How::Succeeded) << end.error;
      EXPECT_EQ(end.answer.size(), size);
    } else {
      EXPECT_EQ(end.how, AccountWorkEnd::How::Failed);
      EXPECT_NE(end.error.find("its answer is larger than 4 MiB"), std::string::npos) << end.error;
    }
  }
}

// Output without an end of line is handed on in pieces of the longest line, all of it, in order.
TEST_F(AccountChild, OutputWithoutAnEndOfLineComesInPiecesOfTheLongestLine) {
  const std::size_t size = 4 * kMostAccountChildLine + 7;
  std::vector<std::string> lines;
  const AccountWorkEnd end = RunAsAccountChild(
      kNobody, std::chrono::seconds(30),
      [size]() -> std::optional<std::string> {
        std::string text(size, 'x');
        for (std::size_t i = 0; i < size; i += 1000) text[i] = static_cast<char>('a' + i / 1000 % 26);
        std::cout << text << std::flush;
        return std::string("done");
      },
      [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(end.how, AccountWorkEnd::How::Succeeded) << end.error;
  ASSERT_EQ(lines.size(), 5u);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), kMostAccountChildLine);
    joined += line;
  }
  EXPECT_EQ(joined.size(), size);
  EXPECT_EQ(lines.back().size(), 7u);
  EXPECT_EQ(joined.substr(0, 2001).back(), 'c');
}

TEST_F(AccountChild, AFailingCrashingOrHangingChildIsAFailure) {
  struct Case {
    const char* name;
    std::function<std::optional<std::string>()> work;
    AccountWorkEnd::How how;
  };
  const Case cases[] = {
      {"no answer", [] { return std::optional<std::string>(); }, AccountWorkEnd::How::Failed},
      {"a crash", []() -> std::optional<std::string> { std::abort(); }, AccountWorkEnd::How::Failed},
      {"a hang",
       []() -> std::optional<std::string> {
         std::this_thread::sleep_for(std::chrono::hours(1));
         return "late";
       },
       AccountWorkEnd::How::TimedOut},
      {"a hang with its output closed",
       []() -> std::optional<std::string> {
         ::close_range(0, ~0U, 0);
         std::this_thread::sleep_for(std::chrono::hours(1));
         return "late";
       },
       AccountWorkEnd::How::TimedOut},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto started = std::chrono::steady_clock::now();
    const AccountWorkEnd end = RunAsAccountChild(kNobody, std::chrono::milliseconds(500), k.work, [](const std::string&) {});
    EXPECT_EQ(end.how, k.how);
    EXPECT_FALSE(end.error.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
}

}  // namespace
}  // namespace lx
