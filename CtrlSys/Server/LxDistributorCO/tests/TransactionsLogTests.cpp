// The transactions log's writer: takes queued by callers that do not wait reach the file as their
// lines, each call's lines together and in each caller's order, by the time the program lets go
// of the log.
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

// A physical take from input `caller` to output `call` on level `level`, by user 0.
PhysicalTake CallTake(int caller, int call, int level) {
  PhysicalTake take;
  take.take.lSrcPort = caller;
  take.take.lDstPort = call;
  take.take.lPhysLevelID = level;
  return take;
}

std::string CallLine(int caller, int call, int level) {
  return "Physical Take: SRC(" + std::to_string(caller) + ") to DST(" + std::to_string(call) + ") on LEVEL(" +
         std::to_string(level) + "} by USER 0\t";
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
      for (int n = 0; n < kCalls; ++n) transactions.Write({nullptr, {CallTake(c, n, 1), CallTake(c, n, 2)}});
    });
  }
  for (std::thread& t : callers) t.join();
  transactions.SetLog(nullptr);
  transactions.Write({nullptr, {CallTake(9, 9, 9)}});  // nowhere to go: dropped, no harm

  const std::string text = ReadFile(file);
  for (int c = 0; c < kCallers; ++c) {
    std::size_t at = 0;
    for (int n = 0; n < kCalls; ++n) {
      const std::string call = "caller " + std::to_string(c) + " take " + std::to_string(n);
      const std::size_t first = text.find(CallLine(c, n, 1), at);
      ASSERT_NE(first, std::string::npos) << call << " missing or out of order";
      const std::size_t lineEnd = text.find('\n', first);
      const std::size_t second = text.find(CallLine(c, n, 2), at);
      ASSERT_NE(second, std::string::npos) << call << " second line missing";
      EXPECT_EQ(text.rfind('\n', second), lineEnd) << call << ": its two lines are not together";
      at = second;
    }
  }
  EXPECT_EQ(text.find(CallLine(9, 9, 9)), std::string::npos) << "queued after the log was let go";
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
