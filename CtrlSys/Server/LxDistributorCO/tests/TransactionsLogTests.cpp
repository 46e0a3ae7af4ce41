// The transactions log's writer: lines queued by callers that do not wait reach the file whole,
// each call's lines together and in each caller's order, by the time the program lets go of the
// log.
#include "TransactionsLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Utilities/Log/LxLogFileWithEcho.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(TransactionsLog, EveryQueuedLineIsInTheFileInOrderOnceTheLogIsLetGo) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "transactions-log-test";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "Transactions.log";
  CLxLogFileWithEcho log(0, 0);
  log.SetFileName(file.string());
  log.SetLogMode(llmLxTransactions);
  ASSERT_EQ(log.Open(), sLxSuccess);

  constexpr int kCallers = 2, kCalls = 500;
  CTransactionsLog transactions;
  transactions.SetLog(&log);
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (int n = 0; n < kCalls; ++n) {
        const std::string call = "caller " + std::to_string(c) + " take " + std::to_string(n);
        transactions.Write({call + " first", call + " second"});
      }
    });
  }
  for (std::thread& t : callers) t.join();
  transactions.SetLog(nullptr);
  transactions.Write({"after the log was let go"});  // nowhere to go: dropped, no harm

  const std::string text = ReadFile(file);
  for (int c = 0; c < kCallers; ++c) {
    std::size_t at = 0;
    for (int n = 0; n < kCalls; ++n) {
      const std::string call = "caller " + std::to_string(c) + " take " + std::to_string(n);
      const std::size_t first = text.find(call + " first\t", at);
      ASSERT_NE(first, std::string::npos) << call << " missing or out of order";
      const std::size_t lineEnd = text.find('\n', first);
      const std::size_t second = text.find(call + " second\t", at);
      ASSERT_NE(second, std::string::npos) << call << " second line missing";
      EXPECT_EQ(text.rfind('\n', second), lineEnd) << call << ": its two lines are not together";
      at = second;
    }
  }
  EXPECT_EQ(text.find("after the log was let go"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
