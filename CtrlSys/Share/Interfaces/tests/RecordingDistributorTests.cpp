// The shared recording distributor: what it records, and that its answers follow the script.
#include <gtest/gtest.h>

#include <thread>

#include "Interfaces/testutils/RecordingDistributor.h"

namespace {

using lx::testing::RecordingDistributor;
using namespace std::chrono_literals;

// The first value lands in lDstVLID and the second in lSrcDevID, the two fields these tests read
// back; the rest is the same for every entry.
LxDevTakeData2 Entry(std::int32_t level, std::int32_t source) { return {level, source, 1, tmLxAutomatic, {}}; }

TEST(RecordingDistributor, TakesAnswerEachEntryByTheScriptAndTheOverallByTheDistributorsRule) {
  struct Case {
    const char* what;
    std::vector<LxStatus> entryAnswers;  // by the entry's source device
    LxStatus overall;
  } cases[] = {
      {"all succeed", {sLxSuccess, sLxSuccess}, sLxSuccess},
      {"one refused", {sLxSuccess, sLxInvalidDst}, sLxPartialSuccess},
      {"all refused alike", {sLxInvalidDst, sLxInvalidDst}, sLxInvalidDst},
  };
  for (const Case& c : cases) {
    ComPtr<RecordingDistributor> distributor = MakeComObject<RecordingDistributor>();
    // The source device doubles as the index into the row's answers, so the entries below use
    // sources 0 and 1. A larger source would read past the two answers.
    distributor->SetTakeAnswer([&](const LxDevTakeData2& e) { return c.entryAnswers[e.lSrcDevID]; });
    std::vector<LxStatus> statuses;
    // Starts at a value no row expects, so a call that left the overall status unwritten would
    // fail the check.
    LxStatus overall = sLxFailed;
    ASSERT_EQ(distributor->TakeByMode(3, 40, lxbTrue, {Entry(1, 0), Entry(2, 1)}, &statuses, &overall), S_OK) << c.what;
    EXPECT_EQ(statuses, c.entryAnswers) << c.what;
    EXPECT_EQ(overall, c.overall) << c.what;
    // Each row has a distributor of its own, so exactly one take is on record whatever the earlier
    // rows did.
    const auto takes = distributor->Takes();
    ASSERT_EQ(takes.size(), 1u) << c.what;
    EXPECT_EQ(takes[0].user, 3);
    EXPECT_EQ(takes[0].destination, 40);
    EXPECT_EQ(takes[0].allowTielines, lxbTrue);
    ASSERT_EQ(takes[0].entries.size(), 2u);
    EXPECT_EQ(takes[0].entries[1].lDstVLID, 2);
  }
}

TEST(RecordingDistributor, AnAbsentDistributorFailsEveryCallYetRecordsIt) {
  ComPtr<RecordingDistributor> distributor = MakeComObject<RecordingDistributor>();
  // From here every control call below returns this failure, yet each must still show up in its
  // own list.
  distributor->SetCallResult(RPC_E_DISCONNECTED);
  std::vector<LxStatus> statuses;
  std::vector<LxDevDstXPTInfo> crosspoints;
  LxStatus status = sLxFailed;
  EXPECT_EQ(distributor->TakeByMode(1, 2, lxbFalse, {Entry(1, 0)}, &statuses, &status), RPC_E_DISCONNECTED);
  EXPECT_EQ(distributor->SetLockProtect(1, {{2, 1, lprLxLock, ddLxDestination}}, &statuses, &status),
            RPC_E_DISCONNECTED);
  EXPECT_EQ(distributor->GetXPTForDsts({{2, 1}}, &crosspoints, &status), RPC_E_DISCONNECTED);
  EXPECT_EQ(distributor->ExecuteSalvo(1, lxbFalse, 9, nullptr, &status), RPC_E_DISCONNECTED);
  // All four calls were handed this same variable, so its starting value shows that none of them
  // wrote to it.
  EXPECT_EQ(status, sLxFailed) << "a failed call answers no status";
  EXPECT_EQ(distributor->Takes().size(), 1u);
  EXPECT_EQ(distributor->LockProtects().size(), 1u);
  // GetXPTForDsts does its work through GetXPTAndLPRForDsts, and the pair must still leave one
  // query on record, not two.
  EXPECT_EQ(distributor->CrosspointQueries().size(), 1u);
  ASSERT_EQ(distributor->Salvos().size(), 1u);
  EXPECT_EQ(distributor->Salvos()[0].salvo, 9);
}

TEST(RecordingDistributor, CrosspointsComeFromTheTableAndAnUnknownDestinationIsInvalid) {
  ComPtr<RecordingDistributor> distributor = MakeComObject<RecordingDistributor>();
  LxDevDstXPTAndLPRInfo known{};
  known.lSrcDevID = 8;
  known.lSrcVLID = 1;
  known.eDstStatus = sLxSuccess;
  distributor->SetCrosspoint({40, 1}, known);
  std::vector<LxDevDstXPTInfo> answers;
  LxStatus overall = sLxFailed;
  // Destination {40, 1} is in the table and {41, 1} is not, so the answers are one success and one
  // sLxInvalidDst. Two differing statuses make the overall partial success.
  ASSERT_EQ(distributor->GetXPTForDsts({{40, 1}, {41, 1}}, &answers, &overall), S_OK);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].lSrcDevID, 8);
  EXPECT_EQ(answers[0].eDstStatus, sLxSuccess);
  EXPECT_EQ(answers[1].eDstStatus, sLxInvalidDst);
  EXPECT_EQ(overall, sLxPartialSuccess);
  std::vector<LxLPRInfo> locks;
  // RecordingDistributor does not override this call, so the answer comes from its NotImpl base
  // class.
  EXPECT_EQ(distributor->GetLockProtectInfo({}, &locks, &overall), E_NOTIMPL) << "not scripted, not answered";
}

TEST(RecordingDistributor, CallsFromOtherThreadsCanBeAwaited) {
  ComPtr<RecordingDistributor> distributor = MakeComObject<RecordingDistributor>();
  // The lambda uses the distributor by reference, so the thread has to be joined before this test
  // returns.
  std::thread caller([&] {
    LxStatus status = sLxFailed;
    for (int salvo = 0; salvo < 20; ++salvo) distributor->ExecuteSalvo(1, lxbFalse, salvo, nullptr, &status);
  });
  // The wait can end while the thread is still on its way out of its last call, so the join is
  // needed as well.
  EXPECT_TRUE(distributor->WaitForCalls(20, 10s));
  caller.join();
  EXPECT_EQ(distributor->Salvos().size(), 20u);
  // No 21st call will come, so the wait must run out; the limit is short because it is always
  // spent in full.
  EXPECT_FALSE(distributor->WaitForCalls(21, 10ms));
}

}  // namespace
